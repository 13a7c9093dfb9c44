// Test helper: points the settings store at a fresh temporary folder for the life of the object.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// Creates a private folder under /tmp and points XDG_CONFIG_HOME, XDG_CONFIG_DIRS and
// XDG_DATA_HOME at its user, system and data subfolders. For each variable it records whether it
// was set and its old value, so the destructor can restore or unset it exactly before removing the
// folder. The path helpers build paths under a Morvane subfolder of the user and system config
// folders. The static file helpers create parent folders when writing and read whole files as
// bytes. Copying is deleted, so only one object restores the environment and removes the folder.
class TempSettingsFolder {
public:
    TempSettingsFolder() {
        char pattern[] = "/tmp/zelka-settings-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        root_ = made != nullptr ? made : "/tmp";
        keep("XDG_CONFIG_HOME", oldHome_, hadHome_);
        keep("XDG_CONFIG_DIRS", oldDirs_, hadDirs_);
        keep("XDG_DATA_HOME", oldData_, hadData_);
        ::setenv("XDG_CONFIG_HOME", (root_ + "/user").c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", (root_ + "/system").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);  // no bank a user installed
    }
    ~TempSettingsFolder() {
        restore("XDG_CONFIG_HOME", oldHome_, hadHome_);
        restore("XDG_CONFIG_DIRS", oldDirs_, hadDirs_);
        restore("XDG_DATA_HOME", oldData_, hadData_);
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    TempSettingsFolder(const TempSettingsFolder&) = delete;
    TempSettingsFolder& operator=(const TempSettingsFolder&) = delete;

    std::string root() const { return root_; }
    std::string userFolder() const { return root_ + "/user/Morvane"; }
    std::string userFile() const { return userFolder() + "/settings.conf"; }
    std::string systemFile() const { return root_ + "/system/Morvane/settings.conf"; }

    static void writeFile(const std::string& path, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // Replaces any existing file; the write is not checked.
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string readFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        // A missing or unreadable file gives an empty string.
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Names of the files in the user folder that start with prefix.
    int countUserFiles(const std::string& prefix) const {
        // Counts the entries whose names begin with prefix (rfind at position 0 matches only a
        // prefix; an empty prefix matches every entry). A missing user folder sets ec, the loop
        // does not run, and the result is zero.
        int n = 0;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(userFolder(), ec)) {
            if (e.path().filename().string().rfind(prefix, 0) == 0) ++n;
        }
        return n;
    }
    std::string firstUserFile(const std::string& prefix) const {
        std::error_code ec;
        // Returns the first match in directory order, which the filesystem decides, or an empty
        // string when none matches.
        for (const auto& e : std::filesystem::directory_iterator(userFolder(), ec)) {
            if (e.path().filename().string().rfind(prefix, 0) == 0) return e.path().string();
        }
        return std::string();
    }

private:
    static void keep(const char* name, std::string& old, bool& had) {
        const char* v = std::getenv(name);
        // had tells an unset variable from one set to an empty value, so restore can unset the
        // first and set the second back to empty.
        had = v != nullptr;
        if (had) old = v;
    }
    static void restore(const char* name, const std::string& old, bool had) {
        if (had) ::setenv(name, old.c_str(), 1);
        else ::unsetenv(name);
    }

    std::string root_;
    std::string oldHome_, oldDirs_, oldData_;
    bool hadHome_ = false, hadDirs_ = false, hadData_ = false;
};

// A temporary folder for a test, removed with everything in it.
// Threads: any (one owner).
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

class TempFolder {
public:
    TempFolder() {
        char pattern[] = "/tmp/zelka-test-XXXXXX";
        // Without a folder of its own, paths lead nowhere and nothing is removed (never /tmp itself).
        const char* made = ::mkdtemp(pattern);
        root_ = made != nullptr ? made : "/nonexistent-zelka-test-folder";
        made_ = made != nullptr;
    }
    ~TempFolder() {
        std::error_code ec;
        if (made_) std::filesystem::remove_all(root_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& root() const { return root_; }
    std::string path(const std::string& relative) const { return root_ + "/" + relative; }
    void write(const std::string& relative, const std::vector<unsigned char>& bytes) const {
        std::filesystem::create_directories(std::filesystem::path(path(relative)).parent_path());
        std::ofstream out(path(relative), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    static std::vector<unsigned char> read(const std::string& full) {
        std::ifstream in(full, std::ios::binary);
        return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::string root_;
    bool made_ = false;
};


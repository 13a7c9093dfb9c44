// Test helper: a fake "zenity" first on PATH and a DISPLAY set, for the life of the object, so that
// dialog children run without a desktop. The fake waits delay seconds, prints answer and exits with
// status, as a user would answer.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

class FakeDesktop {
public:
    FakeDesktop(double delay, const std::string& answer, int status) {
        char pattern[] = "/tmp/zelka-dialog-XXXXXX";
        folder_ = ::mkdtemp(pattern);
        const std::string program = folder_ + "/zenity";
        std::ofstream(program) << "#!/bin/sh\nsleep " << delay << "\nprintf '%s\\n' '" << answer << "'\nexit "
                               << status << "\n";
        ::chmod(program.c_str(), 0755);
        keep("PATH", path_);
        keep("DISPLAY", display_);
        ::setenv("PATH", (folder_ + ":" + path_).c_str(), 1);
        ::setenv("DISPLAY", ":99", 1);
    }
    ~FakeDesktop() {
        ::setenv("PATH", path_.c_str(), 1);
        if (display_.empty()) ::unsetenv("DISPLAY");
        else ::setenv("DISPLAY", display_.c_str(), 1);
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    const std::string& folder() const { return folder_; }

private:
    static void keep(const char* name, std::string& into) {
        const char* v = std::getenv(name);
        into = v != nullptr ? v : "";
    }
    std::string folder_, path_, display_;
};

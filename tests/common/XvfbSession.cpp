/*
 * Starts Xvfb with posix_spawnp and lets it choose a display number, which it reports through a
 * pipe. Reads that number with a bounded poll loop, then points DISPLAY at it after saving any
 * earlier value. On any failure error_ is set, pid_ ends at -1 and DISPLAY is left alone, so
 * running() is false. The destructor terminates and reaps the server, and restores or unsets
 * DISPLAY only when the constructor had set it.
 */
#include "tests/common/XvfbSession.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

XvfbSession::XvfbSession(int width, int height, int depth) {
    int fds[2];
    if (::pipe(fds) != 0) {
        error_ = "pipe failed";
        return;
    }
    // -displayfd: the server chooses a free display number and writes it to the pipe once it listens.
    const std::string fd = std::to_string(fds[1]);
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
    const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                          "-noreset", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child keeps only the write end, which it finds through the number passed after
    // -displayfd.
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int rc = ::posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        pid_ = -1;
        ::close(fds[0]);
        error_ = "Xvfb could not be started (is the xvfb package installed?)";
        return;
    }
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    // waited grows only on 100 ms poll timeouts, so the limit counts idle time, about 10 s; EINTR
    // retries without counting.
    for (int waited = 0; waited < 10000;) {
        const int r = ::poll(&p, 1, 100);
        if (r < 0 && errno == EINTR) continue;
        if (r == 0) {
            waited += 100;
            continue;
        }
        char c;
        const ssize_t n = ::read(fds[0], &c, 1);
        // Reads one character at a time up to a newline, end of file or error, e.g. "1\n" gives
        // number "1" and DISPLAY ":1".
        if (n <= 0 || c == '\n') break;
        number += c;
    }
    ::close(fds[0]);
    // Terminating and reaping the server leaves no running or zombie child behind.
    if (number.empty()) {
        error_ = "Xvfb did not report a display";
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
        return;
    }
    display_ = ":" + number;
    if (const char* old = std::getenv("DISPLAY")) {
        hadDisplay_ = true;
        oldDisplay_ = old;
    }
    ::setenv("DISPLAY", display_.c_str(), 1);
}

XvfbSession::~XvfbSession() {
    // Wait for the server to exit so no zombie remains.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    if (!display_.empty()) {
        if (hadDisplay_)
            ::setenv("DISPLAY", oldDisplay_.c_str(), 1);
        else
            ::unsetenv("DISPLAY");
    }
}

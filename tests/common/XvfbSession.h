// Test helper: a private X server (Xvfb) for the life of the object, so window tests run the same on
// a desktop, over ssh and in CI. The server picks a free display number; DISPLAY points at it while
// the session lives and is restored afterwards.
#pragma once

#include <string>
#include <sys/types.h>

class XvfbSession {
public:
    // width x height x depth bits (24; 16 for a 5-6-5 TrueColor screen, 8 for PseudoColor). Starts
    // the server and waits (at most 10 s) until it accepts clients.
    explicit XvfbSession(int width = 1280, int height = 1024, int depth = 24);
    ~XvfbSession();
    XvfbSession(const XvfbSession&) = delete;
    XvfbSession& operator=(const XvfbSession&) = delete;

    bool running() const { return pid_ > 0 && !display_.empty(); }
    const std::string& display() const { return display_; }  // ":N"
    const std::string& error() const { return error_; }       // why it did not start

private:
    pid_t pid_ = -1;
    std::string display_;
    std::string error_;
    std::string oldDisplay_;
    bool hadDisplay_ = false;
};

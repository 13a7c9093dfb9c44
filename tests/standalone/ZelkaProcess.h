// Test helper: the standalone program started as a child process with arguments and environment
// variables of the test's choosing; its standard output and error are collected (one stream) so that
// a test can wait for what it says. The destructor kills it if it still runs.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ZelkaProcess {
public:
    // args[0] is the program's path; env: variables set (or, with an empty value, removed) for the
    // child only; argv0, when given, is the name the program sees as its argv[0] (a shell that found it
    // through PATH gives the bare name).
    ZelkaProcess(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                 const std::string& argv0 = "");
    ~ZelkaProcess();
    ZelkaProcess(const ZelkaProcess&) = delete;
    ZelkaProcess& operator=(const ZelkaProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // Waits (at most timeoutMs) until the output holds text; true when it does.
    bool waitForOutput(const std::string& text, int timeoutMs = 20000);
    // Waits until the output holds text `count` times.
    bool waitForOutputCount(const std::string& text, int count, int timeoutMs = 20000);
    std::string output() const;
    void signal(int number);
    // The exit status; -1 when it did not end within timeoutMs (then it is killed), 128 + N when a
    // signal N ended it.
    int waitExit(int timeoutMs = 30000);

private:
    void readLoop(int fd);

    pid_t pid_ = -1;
    int exitStatus_ = -1;
    bool exited_ = false;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::string output_;
    bool closed_ = false;
};

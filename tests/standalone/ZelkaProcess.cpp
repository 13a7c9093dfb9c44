/*
 * Starts the program with fork and execve, its standard output and error joined on one pipe that a
 * reader thread drains into output_ under mutex_, waking waiters on changed_ at each chunk and
 * once more when the pipe closes. waitForOutputCount waits on that condition variable and rescans
 * the whole buffer each time. waitExit polls waitpid every 5 ms and kills the child past its
 * deadline; the destructor kills and reaps a child that waitExit did not reap. The reader thread
 * is joined either in waitExit after a normal reap or in the destructor.
 */
#include "tests/standalone/ZelkaProcess.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

extern char** environ;

ZelkaProcess::ZelkaProcess(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                           const std::string& argv0) {
    // Every inherited variable is kept unless env names it; a name in env with a value replaces
    // it, and one with an empty value drops it. For example, {"DISPLAY": ":5", "HOME": ""} gives
    // the child DISPLAY=:5 and no HOME.
    std::vector<std::string> variables;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (env.count(name) == 0) variables.push_back(entry);
    }
    for (const auto& [name, value] : env)
        if (!value.empty()) variables.push_back(name + "=" + value);
    // argv and envp point into args, argv0 and variables, and are built before fork because the
    // child may make only async-signal-safe calls, so it cannot allocate.
    std::vector<char*> argv, envp;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // Only the name the program sees changes; execve still runs the file at args[0].
    if (!argv0.empty()) argv[0] = const_cast<char*>(argv0.c_str());
    for (const std::string& v : variables) envp.push_back(const_cast<char*>(v.c_str()));
    envp.push_back(nullptr);

    int fds[2];
    // O_CLOEXEC keeps both pipe ends out of the executed program; dup2 gives the copies on 1 and 2
    // no such flag. On failure pid_ stays -1, so started() is false.
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    // The child ends with the test: a test that crashes leaves no program running. Between fork and
    // exec only async-signal-safe calls.
    const pid_t parent = ::getpid();
    const char* path = args[0].c_str();
    pid_ = ::fork();
    if (pid_ == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the test died before prctl took effect, the parent is already another process and no
        // death signal would come, so the child ends at once.
        if (::getppid() != parent) ::_exit(127);
        const int null = ::open("/dev/null", O_RDONLY);
        if (null >= 0) ::dup2(null, 0);
        ::dup2(fds[1], 1);
        ::dup2(fds[1], 2);
        ::execve(path, argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    // A failed fork leaves no reader, and the read end is closed here.
    if (pid_ < 0) {
        pid_ = -1;
        ::close(fds[0]);
        return;
    }
    reader_ = std::thread([this, fd = fds[0]] { readLoop(fd); });
}

// A child never reaped by waitExit is killed and reaped so that no zombie is left.
ZelkaProcess::~ZelkaProcess() {
    if (pid_ > 0 && !exited_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (reader_.joinable()) reader_.join();
}

// EINTR is retried, while end of file or any other error ends the loop; closed_ then lets waiters
// stop waiting for text that can no longer come.
void ZelkaProcess::readLoop(int fd) {
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        std::lock_guard<std::mutex> guard(mutex_);
        output_.append(buffer, static_cast<std::size_t>(n));
        changed_.notify_all();
    }
    ::close(fd);
    std::lock_guard<std::mutex> guard(mutex_);
    closed_ = true;
    changed_.notify_all();
}

bool ZelkaProcess::waitForOutput(const std::string& text, int timeoutMs) { return waitForOutputCount(text, 1, timeoutMs); }

// Occurrences may overlap, because each search resumes one byte after the last match: "aa" occurs
// twice in "aaa".
bool ZelkaProcess::waitForOutputCount(const std::string& text, int count, int timeoutMs) {
    auto enough = [&] {
        int found = 0;
        for (std::size_t at = output_.find(text); at != std::string::npos; at = output_.find(text, at + 1)) ++found;
        return found >= count;
    };
    std::unique_lock<std::mutex> lock(mutex_);
    // The wait also ends when the pipe has closed, so enough() is checked again; the result is
    // false if the output ended without the text.
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return enough() || closed_; }) &&
           enough();
}

std::string ZelkaProcess::output() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return output_;
}

// Does nothing after waitExit has reaped the child, so a reused pid is never signalled.
void ZelkaProcess::signal(int number) {
    if (pid_ > 0 && !exited_) ::kill(pid_, number);
}

int ZelkaProcess::waitExit(int timeoutMs) {
    if (pid_ <= 0) return -1;
    if (exited_) return exitStatus_;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            exited_ = true;
            // A signal N gives 128 + N, so SIGTERM (15) gives 143.
            exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            if (reader_.joinable()) reader_.join();
            return exitStatus_;
        }
        // Past the deadline the child is killed and reaped, and -1 is kept as its status.
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            exited_ = true;
            exitStatus_ = -1;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

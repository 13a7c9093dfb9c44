#include "platform/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <list>
#include <mutex>
#include <thread>

#include "platform/AudioThread.h"

extern char** environ;

namespace platform {
namespace {

struct Child {
    ChildOwner owner;
    pid_t pid;
    int fd;  // read end of the child's standard output, non-blocking; -1 when closed
    std::string output;
    ChildDone done;
    bool exited = false;
    int status = 0;
};

std::mutex childrenMutex;
std::list<Child> children;  // guarded by childrenMutex

void drain(Child& c) {
    if (c.fd < 0) return;
    char buffer[512];
    for (;;) {
        const ssize_t n = ::read(c.fd, buffer, sizeof buffer);
        if (n > 0) {
            // A dialog prints one path; more than a few kilobytes is nothing we will use.
            if (c.output.size() < 65536) c.output.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
            ::close(c.fd);
            c.fd = -1;
        }
        if (n < 0 && errno == EINTR) continue;
        return;
    }
}

// True once the child has exited and its output is read to the end.
bool finished(Child& c) {
    drain(c);
    if (!c.exited) {
        int status = 0;
        const pid_t r = ::waitpid(c.pid, &status, WNOHANG);
        if (r == c.pid) {
            c.exited = true;
            c.status = status;
        } else if (r < 0 && errno == ECHILD) {
            c.exited = true;  // reaped elsewhere: no status to read
            c.status = -1;
        }
    }
    if (c.exited) drain(c);
    return c.exited && c.fd < 0;
}

}  // namespace

std::string findProgram(const char* name) {
    const char* envPath = std::getenv("PATH");
    const std::string all = envPath != nullptr ? envPath : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= all.size()) {
        std::size_t end = all.find(':', start);
        if (end == std::string::npos) end = all.size();
        const std::string candidate = all.substr(start, end - start) + "/" + name;
        if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return std::string();
}

bool startChild(ChildOwner owner, const std::vector<std::string>& args, ChildDone done) {
    if (args.empty() || refuseOnAudioThread("starting a dialog")) return false;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    // What a dialog program says on its standard error (GTK's warnings) stays out of the host's log.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        return false;
    }
    ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    std::lock_guard<std::mutex> guard(childrenMutex);
    children.push_back(Child{owner, pid, fds[0], std::string(), std::move(done)});
    return true;
}

int pollChildren(ChildOwner owner) {
    std::list<Child> ready;
    int running = 0;
    {
        std::lock_guard<std::mutex> guard(childrenMutex);
        for (auto it = children.begin(); it != children.end();) {
            const bool mine = it->owner == owner;
            // Other owners' children are only reaped here when nobody waits for their answer.
            if ((mine || !it->done) && finished(*it)) {
                auto next = std::next(it);
                if (it->done && mine) ready.splice(ready.end(), children, it);
                else children.erase(it);
                it = next;
                continue;
            }
            running += mine ? 1 : 0;
            ++it;
        }
    }
    // Completions run outside the lock: they may start further children.
    for (Child& c : ready) {
        const bool ok = c.status >= 0 && WIFEXITED(c.status) && WEXITSTATUS(c.status) == 0;
        c.done(ok, c.output);
    }
    return running;
}

void cancelChildren(ChildOwner owner) {
    std::lock_guard<std::mutex> guard(childrenMutex);
    for (auto it = children.begin(); it != children.end();) {
        if (it->owner != owner) {
            ++it;
            continue;
        }
        if (it->fd >= 0) ::close(it->fd);
        it->fd = -1;
        if (!it->exited) {
            ::kill(it->pid, SIGTERM);
            // Its owner is gone and may have been the last to poll: a thread of its own waits for
            // it, so that no zombie is left behind.
            const pid_t pid = it->pid;
            try {
                std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
            } catch (...) {
                // No thread: kept without its completion, so that a later poll reaps it.
                it->done = nullptr;
                it->owner = nullptr;
                ++it;
                continue;
            }
        }
        it = children.erase(it);
    }
}

int runningChildren(ChildOwner owner) {
    std::lock_guard<std::mutex> guard(childrenMutex);
    int n = 0;
    for (const Child& c : children) n += c.owner == owner ? 1 : 0;
    return n;
}

}  // namespace platform

/*
 * Runs a private jackd as a child process on the dummy driver, under a server name of its own, and
 * waits until a client can connect to it. The constructor points JACK_DEFAULT_SERVER at that name,
 * so clients opened afterwards reach this server. The destructor stops and reaps jackd, deletes
 * its log and puts the variable back. jackd's output goes to a log in /tmp, which is read back as
 * the error when jackd exits at once.
 */
#include "tests/standalone/JackServer.h"

#include <jack/jack.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

// silent is installed while the constructor probes the server, so failed attempts print nothing.
// Afterwards JACK errors go to stderr with a "JACK:" prefix.
void silent(const char*) {}
void toStandardError(const char* text) { std::fprintf(stderr, "JACK: %s\n", text); }

// Keeps names unique within one process: under pid 4242 the first server is zelka-test-4242-0 and
// the next zelka-test-4242-1.
std::atomic<int> gServers{0};

// The jackd that PATH finds; "" when there is none.
std::string findJackd() {
    // Falls back to "/usr/bin:/bin" when PATH is unset. Empty segments, such as "a::b" or a
    // trailing ':', are skipped by the end > start check. The loop runs until start passes the
    // string's size, so the last segment is tried too.
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= folders.size();) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        const std::string candidate = folders.substr(start, end - start) + "/jackd";
        if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

}  // namespace

JackServer::JackServer(int sampleRate, int period) {
    name_ = "zelka-test-" + std::to_string(::getpid()) + "-" + std::to_string(gServers.fetch_add(1));
    log_ = "/tmp/" + name_ + ".log";
    // The old value is kept so the destructor can restore it, or unset the variable when there was
    // none.
    if (const char* old = std::getenv("JACK_DEFAULT_SERVER")) {
        hadServer_ = true;
        oldServer_ = old;
    }
    ::setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
    const std::string rate = std::to_string(sampleRate);
    const std::string frames = std::to_string(period);
    // Sync mode: the server waits for every client in each cycle (a client late under a sanitizer
    // makes the cycle late, never drops its data). No real-time scheduling: a test machine may forbid it.
    const char* argv[] = {"jackd", "--name", name_.c_str(), "--no-realtime", "--sync", "-d", "dummy",
                          "-r", rate.c_str(), "-p", frames.c_str(), nullptr};
    // jackd ends with the test: a test that crashes leaves no server running. Between fork and exec
    // only async-signal-safe calls.
    const std::string jackd = findJackd();
    if (jackd.empty()) {
        error_ = "there is no jackd (install the jackd2 package)";
        return;
    }
    // The pid is taken before fork so the child can tell whether the parent died before
    // PR_SET_PDEATHSIG took hold. In that case getppid differs and the child exits without
    // starting jackd.
    const pid_t parent = ::getpid();
    // O_CLOEXEC keeps this descriptor out of jackd. The dup2 copies on 1 and 2 stay open across
    // exec, because dup2 clears that flag on the new descriptor.
    const int log = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    pid_ = ::fork();
    if (pid_ == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) ::_exit(127);
        const int null = ::open("/dev/null", O_RDONLY);
        if (null >= 0) ::dup2(null, 0);
        if (log >= 0) {
            ::dup2(log, 1);
            ::dup2(log, 2);
        }
        ::execv(jackd.c_str(), const_cast<char* const*>(argv));
        ::_exit(127);
    }
    // The parent closes its copy whether or not fork worked; the child writes through its own
    // duplicates.
    if (log >= 0) ::close(log);
    if (pid_ < 0) {
        pid_ = -1;
        error_ = "jackd could not be started (fork failed)";
        return;
    }
    // Ready when a client gets in; gone when jackd ended.
    jack_set_error_function(&silent);
    jack_set_info_function(&silent);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // Reaping an exited jackd here also prevents a later kill from hitting a reused pid.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            std::ifstream in(log_);
            error_ = "jackd stopped at once: " + std::string(std::istreambuf_iterator<char>(in), {});
            break;
        }
        jack_status_t s{};
        // JackNoStartServer keeps the probe from spawning a server of its own, so success means
        // this jackd answers. Polling runs every 50 ms for at most 20 s.
        if (jack_client_t* probe = jack_client_open("zelka-test-probe", JackNoStartServer, &s, nullptr)) {
            jack_client_close(probe);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // pid_ still positive after the deadline means jackd neither ended nor took clients. It is
    // stopped and reaped, so running() reports false.
    if (pid_ > 0 && std::chrono::steady_clock::now() >= deadline) {
        error_ = "jackd did not accept clients";
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    // The info function stays silent; only errors are shown from here on.
    jack_set_error_function(&toStandardError);
}

// Blocks until jackd has exited after SIGTERM.
JackServer::~JackServer() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    ::unlink(log_.c_str());
    if (hadServer_)
        ::setenv("JACK_DEFAULT_SERVER", oldServer_.c_str(), 1);
    else
        ::unsetenv("JACK_DEFAULT_SERVER");
}

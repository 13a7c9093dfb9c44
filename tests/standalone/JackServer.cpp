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
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

void silent(const char*) {}
void toStandardError(const char* text) { std::fprintf(stderr, "JACK: %s\n", text); }

std::atomic<int> gServers{0};

}  // namespace

JackServer::JackServer(int sampleRate, int period) {
    name_ = "zelka-test-" + std::to_string(::getpid()) + "-" + std::to_string(gServers.fetch_add(1));
    log_ = "/tmp/" + name_ + ".log";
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
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const int rc = ::posix_spawnp(&pid_, "jackd", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        pid_ = -1;
        error_ = "jackd could not be started (is the jackd2 package installed?)";
        return;
    }
    // Ready when a client gets in; gone when jackd ended.
    jack_set_error_function(&silent);
    jack_set_info_function(&silent);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            std::ifstream in(log_);
            error_ = "jackd stopped at once: " + std::string(std::istreambuf_iterator<char>(in), {});
            break;
        }
        jack_status_t s{};
        if (jack_client_t* probe = jack_client_open("zelka-test-probe", JackNoStartServer, &s, nullptr)) {
            jack_client_close(probe);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (pid_ > 0 && std::chrono::steady_clock::now() >= deadline) {
        error_ = "jackd did not accept clients";
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    jack_set_error_function(&toStandardError);
}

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

// Test helper: a private JACK server (jackd from jackd2, the dummy driver) for the life of the object.
// It runs in sync mode, so every client finishes each cycle before the next one starts, under a name of
// its own that JACK_DEFAULT_SERVER carries to this process's clients and to the programs it starts
// (restored afterwards). running() is false, with error() saying why, when jackd cannot start here.
#pragma once

#include <string>
#include <sys/types.h>

class JackServer {
public:
    explicit JackServer(int sampleRate = 48000, int period = 256);
    ~JackServer();
    JackServer(const JackServer&) = delete;
    JackServer& operator=(const JackServer&) = delete;

    bool running() const { return pid_ > 0; }
    const std::string& error() const { return error_; }
    const std::string& name() const { return name_; }

private:
    pid_t pid_ = -1;
    std::string name_;
    std::string error_;
    std::string log_;
    std::string oldServer_;
    bool hadServer_ = false;
};

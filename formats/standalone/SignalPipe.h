// The signals that end the program (SIGTERM, SIGINT, SIGHUP) as readable bytes: a handler writes
// the signal's number into a pipe that the main loop polls, so that the quit (and the save before it)
// runs on the main thread like any other event. The handler may run on any thread; it only writes
// one byte (async-signal-safe, never blocks: the pipe does not wait when full). SIGPIPE is ignored.
// One object per process.
//
// Threads: construction, fd() and take() on the main thread; the handler on any thread.
#pragma once

class SignalPipe_c {
public:
    SignalPipe_c();   // installs the handlers
    ~SignalPipe_c();  // restores the default handlers
    SignalPipe_c(const SignalPipe_c&) = delete;
    SignalPipe_c& operator=(const SignalPipe_c&) = delete;

    bool valid() const { return readFd_ >= 0; }
    int fd() const { return readFd_; }  // readable when a signal came
    // The latest signal that came (0 when none); empties the pipe.
    int take();

private:
    int readFd_ = -1;
    int writeFd_ = -1;
};

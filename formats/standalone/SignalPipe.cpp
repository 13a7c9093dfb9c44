/*
 * Turns the ending signals into bytes in a non-blocking pipe. The constructor makes the pipe,
 * publishes its write end in gWriteFd and installs onSignal, which writes the signal's number.
 * take() reads everything waiting and returns the last number. The destructor restores the default
 * handlers before closing the pipe, so no handler writes to a closed descriptor.
 */
#include "formats/standalone/SignalPipe.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The handler's only link to the pipe: it is -1 before construction and after destruction, and
// while it is -1 the handler writes nothing.
volatile sig_atomic_t gWriteFd = -1;

void onSignal(int number) {
    // write() may change errno; it is restored so the code the signal interrupted sees its own
    // value.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    const int fd = gWriteFd;
    // A full pipe already holds a signal for the main loop: the byte may go.
    if (fd >= 0 && ::write(fd, &byte, 1) < 0) {
    }
    errno = saved;
}

}  // namespace

SignalPipe_c::SignalPipe_c() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    readFd_ = fds[0];
    writeFd_ = fds[1];
    gWriteFd = writeFd_;
    struct sigaction action {};
    action.sa_handler = &onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int s : kSignals) ::sigaction(s, &action, nullptr);
    struct sigaction ignore {};
    // With SIGPIPE ignored, a write to a closed pipe or socket fails with EPIPE instead of ending
    // the process.
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
}

SignalPipe_c::~SignalPipe_c() {
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    for (const int s : kSignals) ::sigaction(s, &standard, nullptr);
    gWriteFd = -1;
    if (readFd_ >= 0) ::close(readFd_);
    if (writeFd_ >= 0) ::close(writeFd_);
}

int SignalPipe_c::take() {
    int latest = 0;
    unsigned char buffer[32];
    for (;;) {
        const ssize_t n = ::read(readFd_, buffer, sizeof buffer);
        if (n > 0) {
            // Only the last byte counts: SIGINT followed by SIGTERM gives SIGTERM's number.
            latest = buffer[n - 1];
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    return latest;
}

/*
 * Reads the monotonic clock as milliseconds truncated to 32 bits, and sleeps through
 * interruptions.
 */
#include "platform/Clock.h"

#include <time.h>

namespace platform {

std::uint32_t nowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const std::uint64_t ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<std::uint32_t>(ms);
}

void sleepMs(int ms) {
    if (ms <= 0) return;
    timespec ts{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    // On an interruption nanosleep writes the time left back into ts, so each retry sleeps only
    // the remainder.
    while (nanosleep(&ts, &ts) != 0) {
    }
}

}  // namespace platform

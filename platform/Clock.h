// Millisecond clock and sleeping. Any thread.
#pragma once

#include <cstdint>

namespace platform {

// Milliseconds from a fixed point in the past (monotonic, wraps like a 32-bit tick count).
std::uint32_t nowMs();

// Sleeps the calling thread.
void sleepMs(int ms);

}  // namespace platform

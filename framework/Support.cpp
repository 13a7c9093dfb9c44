/*
 * Small shared helpers: a division that returns a large constant instead of dividing by zero, and
 * a process-wide pseudo-random generator whose whole state is one atomic word. Also a bounded text
 * copy, and forwards to the platform's message box and sleep.
 */
#include "framework/Support.h"

#include <atomic>
#include <cstdint>
#include <cstring>

#include "platform/Clock.h"
#include "platform/MessageBox.h"

namespace {
std::atomic<std::uint32_t> randomState{1};
}

float safeDivide(float a, float b) { return b == 0.0f ? 1e9f : a / b; }

double safeDivideDouble(double a, double b) { return b == 0.0 ? 999999999.9 : a / b; }

void seedRandom(unsigned seed) { randomState.store(seed, std::memory_order_relaxed); }

int randomInt() {
    // The classic linear congruential generator of the C runtime, lock-free.
    std::uint32_t state = randomState.load(std::memory_order_relaxed);
    std::uint32_t next = 0;
    // If another thread moved the state since the load, compare_exchange_weak fails and reloads
    // state, and the step is recomputed, so concurrent callers each take a distinct step.
    do {
        next = state * 1103515245u + 12345u;
    } while (!randomState.compare_exchange_weak(state, next, std::memory_order_relaxed));
    return static_cast<int>((next >> 16) & 0x7FFF);
}

float randomUnit() { return static_cast<float>(randomInt()) * 3.0518509e-5f; }

float randomBipolar() { return static_cast<float>(randomInt()) * 6.1037019e-5f - 1.0f; }

void copyText(char* destination, const char* source, std::size_t size) {
    if (destination == nullptr || size == 0) return;
    std::size_t n = 0;
    if (source != nullptr) {
        while (n + 1 < size && source[n] != 0) ++n;
        // memmove tolerates overlapping buffers. With size 4 and source "hello", n stops at 3, so
        // "hel" is copied and terminated; a null source gives an empty string.
        std::memmove(destination, source, n);
    }
    destination[n] = 0;
}

void showError(const char* title, const char* text) { platform::showError(title, text); }


void sleepMs(int ms) { platform::sleepMs(ms); }

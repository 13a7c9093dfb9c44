#include "platform/Cpu.h"

#include <cpuid.h>

#include <atomic>

namespace platform {

namespace {

bool detectAvx() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
    const bool avx = (ecx & bit_AVX) != 0;
    const bool osxsave = (ecx & bit_OSXSAVE) != 0;
    if (!avx || !osxsave) return false;
    // The operating system must save the SSE and AVX register state (XCR0 bits 1 and 2).
    unsigned lo = 0, hi = 0;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    return (lo & 6u) == 6u;
}

std::atomic<bool> avxAllowed{true};

}  // namespace

bool cpuHasAvx() {
    static const bool has = detectAvx();
    return has;
}

bool useAvx() { return avxAllowed.load(std::memory_order_relaxed) && cpuHasAvx(); }

void allowAvx(bool allowed) { avxAllowed.store(allowed, std::memory_order_relaxed); }

}  // namespace platform

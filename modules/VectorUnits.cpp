/*
 * Finds, once, the widest vector width that both the processor and the operating system support.
 * That width is then trimmed by a runtime limit and by the baseline AVX switch. The gather check
 * also reads the system's report on gather data sampling.
 */
#include "modules/VectorUnits.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "platform/Cpu.h"

namespace vectorunits {

namespace {

int detect() {
    if (!platform::cpuHasAvx()) return 0;
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("avx2")) return 0;
    unsigned lo = 0, hi = 0;
    // xgetbv with ECX 0 reads XCR0, the register states the system saves. Without them the
    // registers are unusable even when the processor has them.
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    (void)hi;
    // The opmask and the upper halves of the 512-bit registers saved by the system (XCR0 bits 5..7).
    const bool zmm = (lo & 0xE6u) == 0xE6u;
    const bool avx512 = zmm && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
                        __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw");
    return avx512 ? 512 : 256;
}

std::atomic<int> limit{512};
std::atomic<bool> gatherAllowed{true};

bool detectFastGather() {
    if (offeredBits() < 512) return false;
    std::FILE* f = std::fopen("/sys/devices/system/cpu/vulnerabilities/gather_data_sampling", "r");
    if (f == nullptr) return false;
    char text[64] = {};
    const bool read = std::fgets(text, sizeof text, f) != nullptr;
    std::fclose(f);
    // Only a line starting with "Not affected" counts. A missing file or an empty read means
    // gathers are treated as slow.
    return read && std::strncmp(text, "Not affected", 12) == 0;
}

}  // namespace

int offeredBits() {
    static const int offered = detect();
    return offered;
}

int usableBits() {
    if (!platform::useAvx()) return 0;
    const int offered = offeredBits();
    const int allowed = limit.load(std::memory_order_relaxed);
    // Offered 512 with a limit of 300 gives 256. A limit below 256 gives 0. Offered 256 stays 256
    // under the default limit.
    return offered < allowed ? offered : (allowed >= 512 ? 512 : (allowed >= 256 ? 256 : 0));
}

void limitBits(int bits) { limit.store(bits, std::memory_order_relaxed); }

bool fastGather() {
    static const bool fast = detectFastGather();
    return fast && gatherAllowed.load(std::memory_order_relaxed);
}

void allowGather(bool allowed) { gatherAllowed.store(allowed, std::memory_order_relaxed); }

}  // namespace vectorunits

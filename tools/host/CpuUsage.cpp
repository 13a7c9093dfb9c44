/*
 * Measures the CPU time of the whole process through getrusage and of the calling thread through
 * its CPU-time clock, and relates process CPU time to steady wall time since the last restart.
 */
#include "tools/host/CpuUsage.h"

#include <sys/resource.h>
#include <time.h>

namespace {

double seconds(const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec * 1e-6; }

}  // namespace

void CpuUsage_c::restart() {
    startCpu_ = processCpuSeconds();
    startWall_ = std::chrono::steady_clock::now();
}

double CpuUsage_c::cpuSeconds() const { return processCpuSeconds() - startCpu_; }

double CpuUsage_c::wallSeconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - startWall_).count();
}

double CpuUsage_c::share() const {
    const double wall = wallSeconds();
    // Zero wall time gives 0 instead of a division by zero; e.g. 0.2 s of CPU over 50 s of wall
    // time gives 0.004.
    return wall > 0.0 ? cpuSeconds() / wall : 0.0;
}

double CpuUsage_c::processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // User plus system time of every thread of the process.
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double CpuUsage_c::threadCpuSeconds() {
    timespec time{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return static_cast<double>(time.tv_sec) + time.tv_nsec * 1e-9;
}

// CPU time of this process (getrusage: user + system) over a stretch of wall time, for figures such
// as "the process uses 0.4 % of one core with the editor open and nothing changing". Any thread.
#pragma once

#include <chrono>

class CpuUsage_c {
public:
    CpuUsage_c() { restart(); }
    void restart();
    double cpuSeconds() const;   // process CPU time since restart()
    double wallSeconds() const;  // wall time since restart()
    double share() const;        // cpuSeconds / wallSeconds: 1.0 = one core busy all the time

    static double processCpuSeconds();  // since the process started
    static double threadCpuSeconds();   // of the calling thread, since it started

private:
    double startCpu_ = 0.0;
    std::chrono::steady_clock::time_point startWall_;
};

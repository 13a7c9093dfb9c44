// Periodic call-back: our replacement for window timers without a window.
//
// Threading. Linux hosts give a plug-in no message loop of its own, so every running Timer_c of the
// process is served by one shared timer thread, never by the host's user-interface thread. Whoever
// starts a timer must therefore make its call-back safe against host calls arriving on the UI
// thread at the same moment: the synth does this by running its timer work inside the same lock
// that brackets every host call touching modules (see Synth::onIdleTimer), so the timer behaves as
// if it ran on the UI thread between two host calls. Call-backs never overlap each other (one
// thread runs them all, one after another), so a call-back must stay short.
//
// Any number of timers may run at once; the shared thread exists while at least one runs.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/Tool.h"

class Timer_c : public Tool_c {
public:
    // userData, the timer's number among the running ones, the timer identifier and the millisecond
    // time of the tick.
    using Callback = void (*)(void* userData, unsigned slot, std::uintptr_t timerId, std::uint32_t timeMs);

    Timer_c() = default;
    ~Timer_c() override;
    Timer_c(const Timer_c&) = delete;
    Timer_c& operator=(const Timer_c&) = delete;

    // Any thread but the timer thread. Starts ticking every intervalMs; a timer that is already
    // running keeps running and answers true. False only when the shared thread cannot be started.
    bool start(Callback callback, int intervalMs, void* userData);
    // Any thread. Returns once no call-back of this timer runs any more (from inside its own
    // call-back it returns at once and no further tick comes).
    void stop();

    bool isRunning() const { return running_.load(std::memory_order_acquire); }
    std::uintptr_t identifier() const { return identifier_.load(std::memory_order_acquire); }
    int interval() const { return intervalMs_; }

    // Timers running in the process (for tests).
    static int runningCount();

private:
    friend class TimerThread_c;

    Callback callback_ = nullptr;
    void* userData_ = nullptr;
    int intervalMs_ = 50;
    std::uint32_t due_ = 0;  // guarded by the timer thread's mutex
    std::atomic<bool> running_{false};
    std::atomic<std::uintptr_t> identifier_{0};
};

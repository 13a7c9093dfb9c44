// Periodic call-back: our replacement for window timers without a window.
//
// Threading. Linux hosts give a plug-in no message loop of its own, so a running Timer_c
// calls back on a thread of its own (one per running timer), never on the host's
// user-interface thread. Whoever starts a timer must therefore make its call-back safe
// against host calls arriving on the UI thread at the same moment: the synth does this by
// running its timer work inside the same lock that brackets every host call touching
// modules (see Synth::onIdleTimer), so the timer behaves as if it ran on the UI thread
// between two host calls. Call-backs of one timer never overlap each other.
//
// Slots. At most four timers run in the process at once (the four process-wide slots);
// a fifth start fails. A stopped or destroyed timer frees its slot for later timers.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/Tool.h"

class Timer_c : public Tool_c {
public:
    // userData, the slot number, the timer identifier and the millisecond time of the tick.
    using Callback = void (*)(void* userData, unsigned slot, std::uintptr_t timerId, std::uint32_t timeMs);

    static constexpr int kSlots = 4;

    Timer_c() = default;
    ~Timer_c() override;
    Timer_c(const Timer_c&) = delete;
    Timer_c& operator=(const Timer_c&) = delete;

    // Any thread but this timer's own call-back. Takes the first free slot; false when all are in use
    // (a timer that is already running keeps running and answers true).
    bool start(Callback callback, int intervalMs, void* userData);
    // Any thread. From inside the call-back the timer ends after the call-back returns.
    void stop();

    bool isRunning() const { return running_.load(std::memory_order_acquire); }
    std::uintptr_t identifier() const { return identifier_.load(std::memory_order_acquire); }
    int interval() const { return intervalMs_; }

    // Number of process-wide slots in use (for tests).
    static int slotsInUse();

private:
    void run();

    Callback callback_ = nullptr;
    void* userData_ = nullptr;
    int intervalMs_ = 50;
    int slot_ = -1;
    std::atomic<bool> running_{false};
    std::atomic<std::uintptr_t> identifier_{0};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopRequested_ = false;  // guarded by mutex_
    std::thread thread_;
};

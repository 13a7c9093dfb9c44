// The fallback pump: a thread that runs the frame's idle pass for hosts that never call the
// editor's idle (OBS, for one). It waits from open on; whenever no host idle has arrived for
// startAfterMs it runs a pass every periodMs, and it goes back to waiting as soon as host idles
// arrive again, so a host that idles keeps all the work on its own thread. The pass it runs
// takes the frame's UI lock, so the pump and the host never do X or drawing work at once.
// start / stop: the UI thread; hostIdled: any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace gui {

class FallbackPump_c {
public:
    using Pass = std::function<void()>;
    // Run on the pump's thread when it starts and before it ends (the owner marks the thread as its
    // own, for one).
    using ThreadHook = std::function<void()>;

    FallbackPump_c() = default;
    ~FallbackPump_c();
    FallbackPump_c(const FallbackPump_c&) = delete;
    FallbackPump_c& operator=(const FallbackPump_c&) = delete;

    // Starts the waiting thread (counting from now, as if a host idle had just arrived).
    void start(Pass pass, int startAfterMs, int periodMs, ThreadHook enter = {}, ThreadHook leave = {});
    // Stops the thread and joins it; from the pump's own thread (a pass that closes the frame)
    // it only asks the thread to end, and a later stop or the destructor joins it.
    void stop();
    // A host idle arrived: the pump pauses until the host is silent again.
    void hostIdled();

    // The host is silent and the pump runs the passes.
    bool isPumping() const { return pumping_.load(); }
    bool onPumpThread() const { return std::this_thread::get_id() == threadId_.load(); }

private:
    using Clock = std::chrono::steady_clock;
    void run();

    Pass pass_;
    ThreadHook enter_;
    ThreadHook leave_;
    std::chrono::milliseconds startAfter_{300};
    std::chrono::milliseconds period_{40};
    std::atomic<Clock::rep> lastHostIdle_{0};
    std::atomic<bool> pumping_{false};
    std::atomic<std::thread::id> threadId_{};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;  // guarded by mutex_
    std::thread thread_;
};

}  // namespace gui

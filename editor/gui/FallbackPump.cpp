#include "editor/gui/FallbackPump.h"

namespace gui {

FallbackPump_c::~FallbackPump_c() {
    stop();
    if (thread_.joinable()) thread_.join();
}

void FallbackPump_c::start(Pass pass, int startAfterMs, int periodMs, ThreadHook enter, ThreadHook leave) {
    stop();
    if (thread_.joinable()) thread_.join();  // a thread that was told to end from inside a pass
    pass_ = std::move(pass);
    enter_ = std::move(enter);
    leave_ = std::move(leave);
    startAfter_ = std::chrono::milliseconds(startAfterMs > 0 ? startAfterMs : 1);
    period_ = std::chrono::milliseconds(periodMs > 0 ? periodMs : 1);
    hostIdled();
    {
        std::lock_guard<std::mutex> guard(mutex_);
        stop_ = false;
    }
    pumping_ = false;
    thread_ = std::thread([this] { run(); });
}

void FallbackPump_c::stop() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    // From the pump's own thread (a pass that closes the frame) thread_ is not touched: it is only
    // asked to end.
    if (onPumpThread() || !thread_.joinable()) return;
    thread_.join();
    threadId_ = std::thread::id();
    pumping_ = false;
}

void FallbackPump_c::hostIdled() {
    lastHostIdle_.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
    pumping_.store(false, std::memory_order_relaxed);
}

void FallbackPump_c::run() {
    // Known before the first pass, so that a pass that stops the pump never joins its own thread.
    threadId_ = std::this_thread::get_id();
    if (enter_) enter_();
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
        const Clock::time_point last{Clock::duration(lastHostIdle_.load(std::memory_order_relaxed))};
        const Clock::time_point takeOver = last + startAfter_;
        const Clock::time_point now = Clock::now();
        if (now < takeOver) {  // the host idled lately: wait until it may have gone silent
            pumping_ = false;
            wake_.wait_until(lock, takeOver, [this] { return stop_; });
            continue;
        }
        pumping_ = true;
        lock.unlock();
        pass_();
        lock.lock();
        wake_.wait_for(lock, period_, [this] { return stop_; });
    }
    pumping_ = false;
    lock.unlock();
    if (leave_) leave_();
}

}  // namespace gui

#include "platform/Timer.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/OwnThread.h"

// The one thread that serves every running timer of the process.
class TimerThread_c {
public:
    static TimerThread_c& instance() {
        static TimerThread_c thread;
        return thread;
    }

    bool add(Timer_c* timer) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (std::find(timers_.begin(), timers_.end(), timer) != timers_.end()) return true;
        timer->identifier_.store(nextIdentifier_++, std::memory_order_release);
        timer->due_ = platform::nowMs() + static_cast<std::uint32_t>(timer->intervalMs_);
        timer->running_.store(true, std::memory_order_release);
        timers_.push_back(timer);
        // A thread that ended by itself (the last timer stopped from its own call-back) is collected
        // before a new one starts. It has left its loop and holds no lock: the join is immediate.
        if (thread_.joinable() && runEnded_) thread_.join();
        if (!thread_.joinable()) {
            quit_ = false;
            runEnded_ = false;
            try {
                thread_ = std::thread([this] { run(); });
            } catch (...) {
                timers_.pop_back();
                timer->running_.store(false, std::memory_order_release);
                timer->identifier_.store(0, std::memory_order_release);
                return false;
            }
        }
        wake_.notify_all();
        return true;
    }

    void remove(Timer_c* timer) {
        std::thread ended;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            const auto it = std::find(timers_.begin(), timers_.end(), timer);
            if (it != timers_.end()) timers_.erase(it);
            timer->running_.store(false, std::memory_order_release);
            timer->identifier_.store(0, std::memory_order_release);
            const bool onTimerThread = std::this_thread::get_id() == thread_.get_id();
            // A call-back of this timer may be running: wait for it, unless this is that call-back.
            if (!onTimerThread) idle_.wait(lock, [&] { return current_ != timer; });
            if (timers_.empty() && !onTimerThread) ended = endThread();
        }
        if (ended.joinable()) ended.join();
    }

    int count() {
        std::lock_guard<std::mutex> lock(mutex_);
        return static_cast<int>(timers_.size());
    }

private:
    TimerThread_c() = default;
    ~TimerThread_c() {
        std::thread ended;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ended = endThread();
        }
        if (ended.joinable()) ended.join();
    }

    // Tells the thread to end and hands it over, to be joined outside the lock. Under mutex_.
    std::thread endThread() {
        quit_ = true;
        wake_.notify_all();
        return std::move(thread_);
    }

    void run() {
        // The host never calls us here: whatever a call-back has for the host waits for a host call.
        platform::OwnThreadScope_c own;
        std::unique_lock<std::mutex> lock(mutex_);
        while (!quit_ && !timers_.empty()) {
            const std::uint32_t now = platform::nowMs();
            Timer_c* due = nullptr;
            std::int32_t wait = 1000;
            unsigned number = 0;
            for (unsigned i = 0; i < timers_.size(); ++i) {
                const std::int32_t left = static_cast<std::int32_t>(timers_[i]->due_ - now);
                if (left <= 0 && due == nullptr) {
                    due = timers_[i];
                    number = i;
                } else if (left < wait) {
                    wait = left > 0 ? left : 0;
                }
            }
            if (due == nullptr) {
                wake_.wait_for(lock, std::chrono::milliseconds(wait));
                continue;
            }
            // The next tick is counted from now: a late tick does not bring a burst after it.
            due->due_ = now + static_cast<std::uint32_t>(due->intervalMs_);
            current_ = due;
            const Timer_c::Callback callback = due->callback_;
            void* user = due->userData_;
            const std::uintptr_t id = due->identifier_.load(std::memory_order_acquire);
            lock.unlock();
            callback(user, number, id, now);
            lock.lock();
            current_ = nullptr;
            idle_.notify_all();
        }
        runEnded_ = true;
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::vector<Timer_c*> timers_;  // guarded by mutex_
    Timer_c* current_ = nullptr;    // the timer whose call-back runs; guarded by mutex_
    std::uintptr_t nextIdentifier_ = 1;
    bool quit_ = false;
    bool runEnded_ = false;  // the thread has left its loop; guarded by mutex_
    std::thread thread_;
};

Timer_c::~Timer_c() { stop(); }

int Timer_c::runningCount() { return TimerThread_c::instance().count(); }

bool Timer_c::start(Callback callback, int intervalMs, void* userData) {
    if (isRunning()) return true;
    callback_ = callback;
    userData_ = userData;
    intervalMs_ = intervalMs > 0 ? intervalMs : 1;
    return TimerThread_c::instance().add(this);
}

void Timer_c::stop() {
    if (!isRunning()) return;
    TimerThread_c::instance().remove(this);
}

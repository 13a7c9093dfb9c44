#include "platform/Timer.h"

#include "platform/Clock.h"

namespace {

std::mutex slotMutex;
Timer_c* slots[Timer_c::kSlots] = {};
std::uintptr_t nextIdentifier = 1;  // guarded by slotMutex

}  // namespace

Timer_c::~Timer_c() { stop(); }

int Timer_c::slotsInUse() {
    std::lock_guard<std::mutex> guard(slotMutex);
    int n = 0;
    for (Timer_c* t : slots) n += t != nullptr;
    return n;
}

bool Timer_c::start(Callback callback, int intervalMs, void* userData) {
    if (isRunning()) return true;
    if (thread_.joinable()) thread_.join();  // a timer that stopped itself from its call-back
    std::uintptr_t id = 0;
    {
        std::lock_guard<std::mutex> guard(slotMutex);
        for (int i = 0; i < kSlots; ++i) {
            if (slots[i] == nullptr) {
                slots[i] = this;
                slot_ = i;
                id = nextIdentifier++;
                break;
            }
        }
    }
    if (id == 0) return identifier_.load() != 0;
    callback_ = callback;
    userData_ = userData;
    intervalMs_ = intervalMs > 0 ? intervalMs : 1;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        stopRequested_ = false;
    }
    identifier_.store(id, std::memory_order_release);
    running_.store(true, std::memory_order_release);
    thread_ = std::thread([this] { run(); });
    return true;
}

void Timer_c::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopRequested_) {
        if (wake_.wait_for(lock, std::chrono::milliseconds(intervalMs_), [this] { return stopRequested_; })) break;
        lock.unlock();
        callback_(userData_, static_cast<unsigned>(slot_), identifier_.load(std::memory_order_acquire), platform::nowMs());
        lock.lock();
    }
}

void Timer_c::stop() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        stopRequested_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
    {
        std::lock_guard<std::mutex> guard(slotMutex);
        if (slot_ >= 0 && slots[slot_] == this) slots[slot_] = nullptr;
        slot_ = -1;
    }
    identifier_.store(0, std::memory_order_release);
    running_.store(false, std::memory_order_release);
}

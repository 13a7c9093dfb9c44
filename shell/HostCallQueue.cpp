#include "shell/HostCallQueue.h"

#include <algorithm>

void HostCallQueue_c::keep(const Call_c& call, std::int32_t automateOpcode, std::int32_t displayOpcode,
                           std::int32_t sizeOpcode) {
    if (call.opcode == displayOpcode) {
        markDisplayChanged();
        return;
    }
    std::lock_guard<std::mutex> guard(mutex_);
    if (call.opcode == sizeOpcode) std::erase_if(calls_, [&](const Call_c& c) { return c.opcode == sizeOpcode; });
    if (calls_.size() >= kCapacity) {
        const auto oldest = std::find_if(calls_.begin(), calls_.end(),
                                         [&](const Call_c& c) { return c.opcode == automateOpcode; });
        if (oldest == calls_.end()) return;
        calls_.erase(oldest);
    }
    if (calls_.capacity() == 0) calls_.reserve(64);
    calls_.push_back(call);
}

void HostCallQueue_c::deliver(const Send& send, std::int32_t displayOpcode) {
    for (;;) {
        Call_c call;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            if (calls_.empty()) break;
            call = calls_.front();
            calls_.erase(calls_.begin());
        }
        send(call);
    }
    if (displayChanged_.exchange(false, std::memory_order_acq_rel)) {
        Call_c display;
        display.opcode = displayOpcode;
        send(display);
    }
}

void HostCallQueue_c::clear() {
    std::lock_guard<std::mutex> guard(mutex_);
    calls_.clear();
    displayChanged_.store(false);
}

bool HostCallQueue_c::empty() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return calls_.empty() && !displayChanged_.load();
}

/*
 * Holds host notifications in a mutex-guarded vector and hands them out one at a time, oldest
 * first. The display refresh is kept apart as an atomic flag and is sent after the vector is
 * empty.
 */
#include "shell/HostCallQueue.h"

#include <algorithm>

#include "shell/PluginHost.h"

void HostCallQueue_c::keep(const Call_c& call) {
    std::lock_guard<std::mutex> guard(mutex_);
    // A new size replaces any waiting one, so only the latest size reaches the host.
    if (call.kind == Call_c::kResize) std::erase_if(calls_, [](const Call_c& c) { return c.kind == Call_c::kResize; });
    if (calls_.size() >= kCapacity) {
        const auto oldest =
            std::find_if(calls_.begin(), calls_.end(), [](const Call_c& c) { return c.kind == Call_c::kAutomate; });
        // When the queue is full and holds no value change to drop, the new call is dropped
        // instead.
        if (oldest == calls_.end()) return;
        calls_.erase(oldest);
    }
    if (calls_.capacity() == 0) calls_.reserve(64);
    calls_.push_back(call);
}

void HostCallQueue_c::deliver(PluginHost_c& host) {
    for (;;) {
        Call_c call;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            if (calls_.empty()) break;
            call = calls_.front();
            // The call is removed and the lock released before the host is called. A host that
            // calls back and starts deliver again carries on from the next call without a
            // deadlock.
            calls_.erase(calls_.begin());
        }
        switch (call.kind) {
            case Call_c::kAutomate: host.automate(call.index, call.value); break;
            case Call_c::kBeginEdit: host.beginEdit(call.index); break;
            case Call_c::kEndEdit: host.endEdit(call.index); break;
            case Call_c::kResize: host.resizeWindow(call.width, call.height); break;
        }
    }
    // exchange clears the flag as it reads it, so several requests give one refresh.
    if (displayChanged_.exchange(false, std::memory_order_acq_rel)) host.refreshDisplay();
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

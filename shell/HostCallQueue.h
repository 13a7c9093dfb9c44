// Host notifications made where the host must not be called: on the plug-in's own threads (the idle
// timer, the editor's fallback pump) or, for a display refresh, on the audio thread. They wait here
// and go to the host at its next call on one of its own threads, in the order they were made.
//
// Threads: keep() on our own threads (a short lock; never the audio thread), markDisplayChanged() on
// any thread (lock-free), deliver() on a host thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

class HostCallQueue_c {
public:
    static constexpr std::size_t kCapacity = 1024;

    struct Call_c {
        std::int32_t opcode = 0;
        std::int32_t index = 0;
        std::intptr_t value = 0;
        float opt = 0.0f;
    };
    using Send = std::function<void(const Call_c&)>;

    // A notification, kept until delivered: every value change in order (the host records them as
    // they came), one display refresh and one window size at most. Full: the oldest value changes are
    // dropped first.
    void keep(const Call_c& call, std::int32_t automateOpcode, std::int32_t displayOpcode, std::int32_t sizeOpcode);
    // A display refresh is wanted (the audio thread's controller changes).
    void markDisplayChanged() { displayChanged_.store(true, std::memory_order_release); }
    // Hands everything kept to send, oldest first; the display refresh, when one is wanted, comes last
    // (as displayOpcode). Re-entrant: a host that calls the plug-in back from send gets the rest.
    void deliver(const Send& send, std::int32_t displayOpcode);
    // Forgets everything (the plug-in closes).
    void clear();
    bool empty() const;

private:
    mutable std::mutex mutex_;
    std::vector<Call_c> calls_;  // guarded by mutex_
    std::atomic<bool> displayChanged_{false};
};

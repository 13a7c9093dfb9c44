// Host notifications made where the host must not be called: on the plug-in's own threads (the idle
// timer, the editor's fallback pump) or, for a display refresh, on the audio thread. They wait here
// and go to the host at its next call on one of its own threads, in the order they were made.
//
// Threads: keep() on our own threads (a short lock; never the audio thread), markDisplayChanged() on
// any thread (lock-free), deliver() on a host thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

class PluginHost_c;

class HostCallQueue_c {
public:
    static constexpr std::size_t kCapacity = 1024;

    struct Call_c {
        enum Kind : std::uint8_t { kAutomate, kBeginEdit, kEndEdit, kResize };
        Kind kind = kAutomate;
        int index = 0;       // the entry (automate, begin and end of edit)
        float value = 0.0f;  // automate
        int width = 0;       // resize
        int height = 0;
    };

    // A notification, kept until delivered: every value change in order (the host records them as
    // they came), one window size at most. Full: the oldest value changes are dropped first.
    void keep(const Call_c& call);
    // A display refresh is wanted.
    void markDisplayChanged() { displayChanged_.store(true, std::memory_order_release); }
    // Hands everything kept to the host, oldest first; the display refresh, when one is wanted, comes
    // last. Re-entrant: a host that calls the plug-in back from a notification gets the rest.
    void deliver(PluginHost_c& host);
    // Forgets everything (the plug-in closes).
    void clear();
    bool empty() const;

private:
    mutable std::mutex mutex_;
    std::vector<Call_c> calls_;  // guarded by mutex_
    std::atomic<bool> displayChanged_{false};
};

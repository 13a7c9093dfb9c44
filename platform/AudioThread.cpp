#include "platform/AudioThread.h"

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

// One slot per thread that is inside an audio call; nested calls on one thread count up.
constexpr int kSlots = 64;
struct Slot {
    std::atomic<std::uint64_t> thread{0};  // 0 = free
    std::atomic<int> depth{0};             // written only by the owning thread
};
Slot slots[kSlots];

std::uint64_t self() { return static_cast<std::uint64_t>(pthread_self()); }

Slot* find(std::uint64_t id) {
    for (Slot& s : slots)
        if (s.thread.load(std::memory_order_acquire) == id) return &s;
    return nullptr;
}

bool abortOnRefusal() {
    // Read once; the environment is not expected to change while the plug-in runs.
    static const bool value = [] {
        const char* v = std::getenv("ZELKA_AUDIO_GUARD");
        return v != nullptr && std::strcmp(v, "abort") == 0;
    }();
    return value;
}

}  // namespace

void enterAudioCall() {
    const std::uint64_t id = self();
    if (Slot* s = find(id)) {
        s->depth.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    for (Slot& s : slots) {
        std::uint64_t expected = 0;
        if (s.thread.compare_exchange_strong(expected, id, std::memory_order_acq_rel)) {
            s.depth.store(1, std::memory_order_relaxed);
            return;
        }
    }
    // More than 64 audio threads at once: this one goes unmarked.
}

void leaveAudioCall() {
    Slot* s = find(self());
    if (s == nullptr) return;
    if (s->depth.fetch_sub(1, std::memory_order_relaxed) <= 1) s->thread.store(0, std::memory_order_release);
}

bool onAudioThread() { return find(self()) != nullptr; }

bool refuseOnAudioThread(const char* what) {
    if (!onAudioThread()) return false;
    if (abortOnRefusal()) {
        std::fprintf(stderr, "Zelka: %s on the audio thread\n", what != nullptr ? what : "slow work");
        std::abort();
    }
    return true;
}


}  // namespace platform

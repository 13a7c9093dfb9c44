#include "platform/ThreadMarks.h"

#include <pthread.h>

namespace platform {
namespace {
std::uint64_t self() { return static_cast<std::uint64_t>(pthread_self()); }
}  // namespace

ThreadMarks_c::Slot* ThreadMarks_c::find(std::uint64_t id) const {
    for (Slot& s : slots_)
        if (s.thread.load(std::memory_order_acquire) == id) return &s;
    return nullptr;
}

void ThreadMarks_c::enter() {
    const std::uint64_t id = self();
    if (Slot* s = find(id)) {
        s->depth.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    for (Slot& s : slots_) {
        std::uint64_t expected = 0;
        if (s.thread.compare_exchange_strong(expected, id, std::memory_order_acq_rel)) {
            s.depth.store(1, std::memory_order_relaxed);
            return;
        }
    }
}

void ThreadMarks_c::leave() {
    Slot* s = find(self());
    if (s == nullptr) return;
    if (s->depth.fetch_sub(1, std::memory_order_relaxed) <= 1) s->thread.store(0, std::memory_order_release);
}

bool ThreadMarks_c::contains() const { return find(self()) != nullptr; }

}  // namespace platform

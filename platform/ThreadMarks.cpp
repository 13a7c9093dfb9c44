#include "platform/ThreadMarks.h"

#include <pthread.h>

namespace platform {
namespace {
std::uint64_t self() { return static_cast<std::uint64_t>(pthread_self()); }

// The slot a thread last took in each table it marks itself in: while the thread is marked, its mark
// is in that slot (only the thread itself takes a slot for its id, and every take records it here), so
// enter, leave and contains look at one slot instead of scanning the table. A handful of tables
// exist; a thread that meets more than kHints of them scans for the rest, always the same way for one
// table.
constexpr int kHints = 8;
struct Hint {
    const void* table = nullptr;
    int slot = -1;
};
thread_local Hint hints[kHints];

Hint* hintFor(const void* table) {
    for (Hint& h : hints) {
        if (h.table == table) return &h;
        if (h.table == nullptr) {
            h.table = table;
            return &h;
        }
    }
    return nullptr;
}
}  // namespace

ThreadMarks_c::Slot* ThreadMarks_c::find(std::uint64_t id) const {
    if (const Hint* h = hintFor(this)) {
        if (h->slot < 0) return nullptr;
        Slot& s = slots_[h->slot];
        return s.thread.load(std::memory_order_acquire) == id ? &s : nullptr;
    }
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
    Hint* h = hintFor(this);
    const int first = h != nullptr && h->slot >= 0 ? h->slot : 0;
    for (int i = 0; i < kSlots; ++i) {
        const int k = (first + i) % kSlots;
        Slot& s = slots_[k];
        std::uint64_t expected = 0;
        if (s.thread.compare_exchange_strong(expected, id, std::memory_order_acq_rel)) {
            s.depth.store(1, std::memory_order_relaxed);
            if (h != nullptr) h->slot = k;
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

// A fixed table of marked threads: a thread marks itself, nested marks count up, and any thread asks
// whether the calling one is marked. Allocation-free and lock-free (the audio thread uses it).
// Any thread.
#pragma once

#include <atomic>
#include <cstdint>

namespace platform {

class ThreadMarks_c {
public:
    static constexpr int kSlots = 64;

    // Marks the calling thread (more than kSlots threads at once: the extra ones go unmarked).
    void enter();
    // Takes one mark of the calling thread away.
    void leave();
    bool contains() const;

private:
    struct Slot {
        std::atomic<std::uint64_t> thread{0};  // 0 = free
        std::atomic<int> depth{0};             // written only by the owning thread
    };
    Slot* find(std::uint64_t id) const;

    mutable Slot slots_[kSlots];
};

}  // namespace platform

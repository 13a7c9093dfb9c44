// Parameter news for the host (gesture begins, values, gesture ends), made on the main thread and
// handed to the host by the next process or flush: a fixed ring with one producer and one consumer.
//
// Threads: push on the main thread; pop where the host exchanges parameter events (process on the
// audio thread, or flush), never beside another pop.
#pragma once

#include <atomic>
#include <cstdint>

class ClapParamQueue_c {
public:
    static constexpr int kCapacity = 4096;

    struct Item_c {
        enum Kind : std::uint8_t { kBegin, kValue, kEnd };
        Kind kind = kValue;
        std::uint32_t id = 0;
        std::uint32_t flags = 0;  // event flags of a value (do-not-record)
        double value = 0.0;
    };

    // False when full (the item is dropped).
    bool push(const Item_c& item);
    bool pop(Item_c& item);
    bool empty() const { return head_.load(std::memory_order_acquire) == tail_.load(std::memory_order_acquire); }

private:
    Item_c items_[kCapacity];
    std::atomic<std::uint32_t> head_{0};  // next to pop (consumer)
    std::atomic<std::uint32_t> tail_{0};  // next to fill (producer)
};

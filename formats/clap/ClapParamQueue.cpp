/*
 * A fixed ring carries items from one producer to one consumer; each side advances only its own
 * counter, and that counter's release store publishes the slot to the other side's acquire load.
 */
#include "formats/clap/ClapParamQueue.h"

bool ClapParamQueue_c::push(const Item_c& item) {
    const std::uint32_t tail = tail_.load(std::memory_order_relaxed);
    // The unsigned subtraction gives the fill level even after the counters wrap, because 4096
    // divides 2^32.
    if (tail - head_.load(std::memory_order_acquire) >= static_cast<std::uint32_t>(kCapacity)) return false;
    items_[tail % kCapacity] = item;
    tail_.store(tail + 1, std::memory_order_release);
    return true;
}

bool ClapParamQueue_c::pop(Item_c& item) {
    const std::uint32_t head = head_.load(std::memory_order_relaxed);
    if (head == tail_.load(std::memory_order_acquire)) return false;
    item = items_[head % kCapacity];
    head_.store(head + 1, std::memory_order_release);
    return true;
}

#include "formats/standalone/MidiRing.h"

bool MidiRing_c::push(const std::uint8_t* bytes, int size) {
    if (bytes == nullptr || size <= 0 || size > 3) return false;
    const std::uint32_t head = head_.load(std::memory_order_relaxed);
    const std::uint32_t tail = tail_.load(std::memory_order_acquire);
    if (head - tail >= kCapacity) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    Message_c& slot = slots_[head & (kCapacity - 1)];
    for (int i = 0; i < 4; ++i) slot.bytes[i] = i < size ? bytes[i] : 0;
    slot.size = static_cast<std::uint8_t>(size);
    head_.store(head + 1, std::memory_order_release);
    return true;
}

bool MidiRing_c::pop(Message_c& message) {
    const std::uint32_t tail = tail_.load(std::memory_order_relaxed);
    const std::uint32_t head = head_.load(std::memory_order_acquire);
    if (tail == head) return false;
    message = slots_[tail & (kCapacity - 1)];
    tail_.store(tail + 1, std::memory_order_release);
    return true;
}

int MidiRing_c::messageSize(std::uint8_t status) {
    if (status < 0x80) return 0;
    if (status < 0xC0) return 3;  // note off, note on, poly pressure, controller
    if (status < 0xE0) return 2;  // program change, channel pressure
    if (status < 0xF0) return 3;  // pitch bend
    switch (status) {
        case 0xF1:  // time code quarter frame
        case 0xF3:  // song select
            return 2;
        case 0xF2:  // song position
            return 3;
        case 0xF6:  // tune request
        case 0xF8:  // clock
        case 0xFA:  // start
        case 0xFB:  // continue
        case 0xFC:  // stop
        case 0xFE:  // active sensing
        case 0xFF:  // system reset
            return 1;
        default:    // system exclusive (F0, F7) and the undefined F4, F5, F9, FD
            return 0;
    }
}

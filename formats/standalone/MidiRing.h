// Short MIDI messages (up to three bytes) handed from one thread to another without a lock: a fixed
// ring of single-producer / single-consumer slots. The ALSA sequencer's reader thread pushes what a
// keyboard plays; the JACK process callback pops it at the start of its next block. A full ring drops
// the newest message (it never waits, never allocates).
//
// Threads: push on the one producer thread, pop on the one consumer thread (the audio thread);
// dropped() anywhere.
#pragma once

#include <atomic>
#include <cstdint>

class MidiRing_c {
public:
    static constexpr std::uint32_t kCapacity = 1024;  // a power of two

    struct Message_c {
        std::uint8_t bytes[4] = {};  // status, data 1, data 2, 0
        std::uint8_t size = 0;
    };

    // Producer. False (the message is dropped and counted) when the ring is full or the message is
    // empty or longer than three bytes.
    bool push(const std::uint8_t* bytes, int size);
    // Consumer. False when nothing waits.
    bool pop(Message_c& message);
    // The length of a message that starts with status: 3 or 2 for channel messages, 1 to 3 for system
    // common and real-time messages, 0 for what the synth does not take (system exclusive, undefined
    // status bytes, data bytes). Any thread.
    static int messageSize(std::uint8_t status);

    // Messages dropped because the ring was full.
    std::uint32_t dropped() const { return dropped_.load(std::memory_order_relaxed); }

private:
    Message_c slots_[kCapacity];
    std::atomic<std::uint32_t> head_{0};  // next slot to write (producer)
    std::atomic<std::uint32_t> tail_{0};  // next slot to read (consumer)
    std::atomic<std::uint32_t> dropped_{0};
};

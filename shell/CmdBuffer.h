// Command records and the fixed ring that carries them between threads.
#pragma once

#include <atomic>
#include <cstdint>

// One command, copied by value into and out of a queue (32 bytes).
struct Command_c {
    std::uint8_t code = 0;   // command letter or number; 0 = no-op
    std::uint8_t pad = 0;
    std::int16_t a = 0;      // usually the instrument index
    std::int16_t b = 0;      // program, folder, parameter number, value
    std::int16_t c = 0;      // kept 0
    void* text = nullptr;    // message text or module pointer
    void* text2 = nullptr;   // message caption or value pointer
    std::uint8_t midi[4] = {0, 0, 0, 0};
    std::uint8_t reserved[4] = {0, 0, 0, 0};

    // Every field equal; any two 'I' records count as equal.
    bool equals(const Command_c& other) const;
};
static_assert(sizeof(Command_c) == 32, "a command record is 32 bytes");

// A ring of 640 records; one slot stays free, so at most 639 wait.
//
// Threads: one reader (the render step for the audio queue, the idle drain for the idle queue) and
// writers on any thread. Every operation holds a spin flag only while it copies a record (or, for a
// replace push, while it compacts the waiting records). The audio thread never waits for it when it
// reads: `tryPop` gives up at once when a writer holds the flag, and the commands wait for the next block.
class CmdBuffer_c {
public:
    static constexpr int kSize = 640;
    enum Mode { Replace = 0, Unique = 1, Append = 2 };

    // Any thread. False when the queue is full (the command is dropped).
    bool push(const Command_c& command, int mode);
    // Reader thread. False when empty.
    bool pop(Command_c& command);
    // Reader thread. False when empty or when a writer holds the queue right now.
    bool tryPop(Command_c& command);
    // Any thread. Sets the code of every waiting record with that code to 0.
    void neutralize(std::uint8_t code);
    // Any thread.
    int count() const;
    void clear();

private:
    void lock() const;
    void unlock() const;
    bool appendLocked(const Command_c& command);
    bool popLocked(Command_c& command);

    Command_c records_[kSize];
    int writeIndex_ = 0;
    int readIndex_ = 0;
    mutable std::atomic_flag busy_ = ATOMIC_FLAG_INIT;
    // Whether records waited when the flag was last cleared: tryPop on an empty queue (nearly every
    // block) reads this instead of taking the flag.
    mutable std::atomic<bool> holdsRecords_{false};
};

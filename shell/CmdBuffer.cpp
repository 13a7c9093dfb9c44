/*
 * Carries Command_c records between threads in a fixed ring of 640 slots, with readIndex_ and
 * writeIndex_ guarded by one spin flag. Every locked operation ends in unlock, which refreshes
 * holdsRecords_ so tryPop can pass over an empty queue without taking the flag. push chooses by
 * mode whether the record is appended, dropped because an equal one already waits, or appended
 * after equal waiting records are removed.
 */
#include "shell/CmdBuffer.h"

#include <cstring>
#include <immintrin.h>

bool Command_c::equals(const Command_c& o) const {
    // Because any two 'I' records are equal, Unique keeps at most one 'I' waiting and Replace
    // moves it to the end.
    if (code == 'I' && o.code == 'I') return true;
    return code == o.code && a == o.a && b == o.b && c == o.c && text == o.text && text2 == o.text2 &&
           std::memcmp(midi, o.midi, sizeof midi) == 0;
}

void CmdBuffer_c::lock() const {
    while (busy_.test_and_set(std::memory_order_acquire)) _mm_pause();
}

void CmdBuffer_c::unlock() const {
    // Stored while the flag is still held, so it matches the indices the holder leaves behind.
    holdsRecords_.store(readIndex_ != writeIndex_, std::memory_order_relaxed);
    busy_.clear(std::memory_order_release);
}

bool CmdBuffer_c::appendLocked(const Command_c& command) {
    const int next = writeIndex_ + 1 == kSize ? 0 : writeIndex_ + 1;
    // One slot stays empty to tell a full ring from an empty one: with writeIndex_ 639 and
    // readIndex_ 0, next wraps to 0 and the push fails.
    if (next == readIndex_) return false;
    records_[writeIndex_] = command;
    writeIndex_ = next;
    return true;
}

bool CmdBuffer_c::popLocked(Command_c& command) {
    if (readIndex_ == writeIndex_) return false;
    command = records_[readIndex_];
    readIndex_ = readIndex_ + 1 == kSize ? 0 : readIndex_ + 1;
    return true;
}

bool CmdBuffer_c::push(const Command_c& command, int mode) {
    lock();
    bool result = true;
    if (mode == Unique) {
        bool waiting = false;
        for (int i = readIndex_; i != writeIndex_ && !waiting; i = i + 1 == kSize ? 0 : i + 1)
            waiting = records_[i].equals(command);
        if (!waiting) result = appendLocked(command);
    } else if (mode == Replace) {
        // Remove every waiting equal record, keeping the others in order.
        int out = readIndex_;
        for (int i = readIndex_; i != writeIndex_; i = i + 1 == kSize ? 0 : i + 1) {
            if (records_[i].equals(command)) continue;
            if (out != i) records_[out] = records_[i];
            out = out + 1 == kSize ? 0 : out + 1;
        }
        writeIndex_ = out;
        result = appendLocked(command);
    } else {
        result = appendLocked(command);
    }
    unlock();
    return result;
}

bool CmdBuffer_c::pop(Command_c& command) {
    lock();
    const bool result = popLocked(command);
    unlock();
    return result;
}

bool CmdBuffer_c::tryPop(Command_c& command) {
    // A record pushed after this read waits for the next call, as if this call had come first.
    if (!holdsRecords_.load(std::memory_order_acquire)) return false;
    // A held flag counts as empty this time, even when records wait.
    if (busy_.test_and_set(std::memory_order_acquire)) return false;
    const bool result = popLocked(command);
    unlock();
    return result;
}

void CmdBuffer_c::neutralize(std::uint8_t code) {
    lock();
    // The records keep their slots and still count toward the capacity; the reader gets them as
    // no-ops.
    for (int i = readIndex_; i != writeIndex_; i = i + 1 == kSize ? 0 : i + 1)
        if (records_[i].code == code) records_[i].code = 0;
    unlock();
}

int CmdBuffer_c::count() const {
    lock();
    // Adding kSize keeps the difference positive after a wrap: writeIndex_ 5 and readIndex_ 630
    // give 15.
    const int n = (writeIndex_ - readIndex_ + kSize) % kSize;
    unlock();
    return n;
}

void CmdBuffer_c::clear() {
    lock();
    readIndex_ = writeIndex_ = 0;
    unlock();
}

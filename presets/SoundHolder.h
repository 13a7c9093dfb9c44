// The sound holders: one owned byte block (MemC_c) per sound slot and per effect slot, holding that
// slot's current sound in serialized form. A holder is replaced, never grown.
//
// Threads: UI/host thread only.
#pragma once

#include "framework/MemC.h"

class SoundHolder_c {
public:
    // kind 0: sound slots, kind 1: effect slots.
    SoundHolder_c(int soundSlots, int fxSlots);
    ~SoundHolder_c();
    SoundHolder_c(const SoundHolder_c&) = delete;
    SoundHolder_c& operator=(const SoundHolder_c&) = delete;

    int getSlotCount(int kind) const { return kind == 0 ? soundSlots_ : (kind == 1 ? fxSlots_ : 0); }
    bool validSlot(int slot, int kind) const { return slot >= 0 && slot < getSlotCount(kind); }
    // The holder of a slot, or null (no holder yet, or a bad slot).
    MemC_c* get(int slot, int kind) const;
    // Deletes the slot's holder.
    void release(int slot, int kind);
    // Replaces the slot's holder by a new one of size bytes (zeroed); null when the slot is bad, the
    // size is not positive or memory is short (the slot then has no holder).
    MemC_c* replace(int slot, int kind, int size);
    // Replaces the slot's holder by a new one holding a copy of data. The old holder is deleted only
    // after the copy, so data may point into it. On failure the slot has no holder.
    MemC_c* replaceWithCopy(int slot, int kind, const void* data, int size);

private:
    MemC_c** table(int kind) const { return kind == 0 ? sounds_ : (kind == 1 ? fx_ : nullptr); }

    int soundSlots_ = 0;
    int fxSlots_ = 0;
    MemC_c** sounds_ = nullptr;
    MemC_c** fx_ = nullptr;
};

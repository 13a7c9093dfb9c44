/*
 * Keeps one owned MemC_c byte block per sound slot and per effect slot, chosen by kind through
 * table. allocateTable builds each table with null entries. replace and replaceWithCopy swap a
 * slot's holder for a newly allocated one, and release and the destructor delete holders. Slot
 * counts drop to 0 when a table cannot be allocated, so validSlot then rejects every slot of that
 * kind.
 */
#include "presets/SoundHolder.h"

#include <new>

namespace {

MemC_c** allocateTable(int& count) {
    // A count that is not positive, or a failed allocation, becomes 0, so the destructor loops and
    // validSlot never touch a null table.
    if (count <= 0) {
        count = 0;
        return nullptr;
    }
    MemC_c** t = new (std::nothrow) MemC_c*[static_cast<std::size_t>(count)];
    if (t == nullptr) {
        count = 0;
        return nullptr;
    }
    for (int i = 0; i < count; ++i) t[i] = nullptr;
    return t;
}

}  // namespace

SoundHolder_c::SoundHolder_c(int soundSlots, int fxSlots) : soundSlots_(soundSlots), fxSlots_(fxSlots) {
    sounds_ = allocateTable(soundSlots_);
    fx_ = allocateTable(fxSlots_);
}

SoundHolder_c::~SoundHolder_c() {
    for (int i = 0; i < soundSlots_; ++i) delete sounds_[i];
    for (int i = 0; i < fxSlots_; ++i) delete fx_[i];
    delete[] sounds_;
    delete[] fx_;
}

MemC_c* SoundHolder_c::get(int slot, int kind) const {
    return validSlot(slot, kind) ? table(kind)[slot] : nullptr;
}

void SoundHolder_c::release(int slot, int kind) {
    if (!validSlot(slot, kind)) return;
    delete table(kind)[slot];
    table(kind)[slot] = nullptr;
}

MemC_c* SoundHolder_c::replace(int slot, int kind, int size) {
    if (!validSlot(slot, kind)) return nullptr;
    release(slot, kind);
    if (size <= 0) return nullptr;
    MemC_c* holder = new (std::nothrow) MemC_c(size);
    // A holder whose size differs from the requested size is discarded, and the slot is left
    // without a holder.
    if (holder != nullptr && holder->getSize() != size) {
        delete holder;
        holder = nullptr;
    }
    table(kind)[slot] = holder;
    return holder;
}

MemC_c* SoundHolder_c::replaceWithCopy(int slot, int kind, const void* data, int size) {
    if (!validSlot(slot, kind)) return nullptr;
    MemC_c* holder = nullptr;
    if (size > 0 && data != nullptr) {
        holder = new (std::nothrow) MemC_c(size);
        if (holder != nullptr && holder->getSize() != size) {
            delete holder;
            holder = nullptr;
        }
        // The copy is made before release, and holder is null unless the allocation succeeded at
        // full size.
        if (holder != nullptr) holder->copyIn(data, size);
    }
    release(slot, kind);
    table(kind)[slot] = holder;
    return holder;
}

/*
 * Holds two heap arrays sized once by allocate: the entries, and a link table with kMaxLinks ints
 * per entry. Each row of links fills from the front, and -1 marks an empty slot. defineEntry
 * normalises its arguments so an entry's binding is either complete or absent, and lookup resolves
 * an entry to the module, parameter number and instrument to use. Every accessor checks the index
 * against size_ and answers null or -1 outside the table.
 */
#include "shell/ParameterTable.h"

#include <new>

#include "framework/Support.h"

ParameterTable_c::~ParameterTable_c() { release(); }

bool ParameterTable_c::allocate(int size) {
    // Any earlier table is released first, so a failed allocate leaves no table at all; a partial
    // allocation is undone below.
    release();
    if (size <= 0) return false;
    entries_ = new (std::nothrow) ParameterEntry_c[size];
    links_ = new (std::nothrow) int[static_cast<std::size_t>(size) * kMaxLinks];
    if (entries_ == nullptr || links_ == nullptr) {
        release();
        return false;
    }
    for (int i = 0; i < size * kMaxLinks; ++i) links_[i] = -1;
    size_ = size;
    return true;
}

void ParameterTable_c::release() {
    delete[] entries_;
    delete[] links_;
    entries_ = nullptr;
    links_ = nullptr;
    size_ = 0;
}

bool ParameterTable_c::defineEntry(int index, const char* name, int displayRange, int instrumentBinding, int page,
                                   Part_c* module, int parameterNumber, bool locked, int tag,
                                   ParameterChangeCallback callback, void* callbackObject) {
    if (entries_ == nullptr || index < 0 || index >= size_) return false;
    ParameterEntry_c& e = entries_[index];
    e.index = index;
    copyText(e.name, name != nullptr ? name : "", sizeof e.name);
    e.displayRange = displayRange;
    // Every negative binding becomes -1, which means the entry follows the current instrument.
    e.instrumentBinding = instrumentBinding < 0 ? -1 : instrumentBinding;
    e.page = page;
    e.switchInstrument = true;
    // Module and parameter number are kept only together. A negative number drops the module, and
    // a null module sets the number to -1, so isBound agrees with both fields.
    e.module = parameterNumber >= 0 ? module : nullptr;
    e.parameterNumber = module != nullptr ? parameterNumber : -1;
    e.locked = locked;
    e.tag = tag;
    e.callback = callback;
    e.callbackObject = callbackObject;
    return true;
}

bool ParameterTable_c::addLink(int entry, int linkedEntry) {
    if (links_ == nullptr || entry < 0 || entry >= size_ || linkedEntry < 0 || linkedEntry >= size_) return false;
    int* row = links_ + static_cast<std::size_t>(entry) * kMaxLinks;
    // The first empty slot takes the link; the same link added twice takes two slots.
    for (int k = 0; k < kMaxLinks; ++k) {
        if (row[k] < 0) {
            row[k] = linkedEntry;
            return true;
        }
    }
    return false;
}

const ParameterEntry_c* ParameterTable_c::entry(int index) const {
    if (entries_ == nullptr || index < 0 || index >= size_) return nullptr;
    return &entries_[index];
}

int ParameterTable_c::linkCount(int entry) const {
    int n = 0;
    while (n < kMaxLinks && link(entry, n) >= 0) ++n;
    return n;
}

int ParameterTable_c::link(int entry, int k) const {
    if (links_ == nullptr || entry < 0 || entry >= size_ || k < 0 || k >= kMaxLinks) return -1;
    return links_[static_cast<std::size_t>(entry) * kMaxLinks + k];
}

ParameterLookup_c ParameterTable_c::lookup(int index, int currentInstrument, int numInstruments) const {
    ParameterLookup_c result;
    const ParameterEntry_c* e = entry(index);
    // An entry whose index is -1 was never defined.
    if (e == nullptr || e->index < 0 || !e->isBound()) return result;
    int instrument = e->instrumentBinding;
    if (instrument < 0) {
        instrument = currentInstrument;
        // The current instrument is clamped into range: 5 with 4 instruments gives 3. With 0
        // instruments the result is -1, which the next line turns into 0.
        if (instrument >= numInstruments) instrument = numInstruments - 1;
        if (instrument < 0) instrument = 0;
    }
    result.module = e->module;
    result.parameterNumber = e->parameterNumber;
    result.instrument = instrument;
    return result;
}

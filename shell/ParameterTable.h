// The automatable parameter table: one entry per index, each naming one parameter of one module
// instance (or nothing), with the name the host sees, the instrument it is bound to and whether the
// host and the editor may change it; plus the links between entries (an entry whose controls are
// redrawn with another's). The table keeps no values: an entry's value is its module parameter's.
//
// Threads: allocated, filled and released on the UI thread (open and close); between those it is
// read from any thread and never changes.
#pragma once

class Part_c;

// Called after each change of an entry (object, entry index).
using ParameterChangeCallback = void (*)(void* object, int entry);

struct ParameterEntry_c {
    static constexpr int kNameSize = 32;  // the host's extended string size, terminator included

    int index = -1;              // its own index; -1 until defined
    char name[kNameSize] = {};   // own copy of the host name
    int displayRange = 0;        // display range group; 0 = none
    int instrumentBinding = -1;  // -1 = follows the current instrument; 0.. = that instrument
    int page = 0;                // parameter-number page; 0 = none
    bool switchInstrument = true;
    Part_c* module = nullptr;    // null = unbound
    int parameterNumber = -1;    // -1 = unbound
    bool locked = false;         // host setParameter and editor automation leave it unchanged
    int tag = -1;
    ParameterChangeCallback callback = nullptr;
    void* callbackObject = nullptr;

    bool isBound() const { return module != nullptr && parameterNumber >= 0; }
};

// Where an entry's value lives right now.
struct ParameterLookup_c {
    Part_c* module = nullptr;
    int parameterNumber = -1;
    int instrument = -1;

    bool isBound() const { return module != nullptr && parameterNumber >= 0; }
};

class ParameterTable_c {
public:
    static constexpr int kMaxLinks = 16;

    ParameterTable_c() = default;
    ~ParameterTable_c();
    ParameterTable_c(const ParameterTable_c&) = delete;
    ParameterTable_c& operator=(const ParameterTable_c&) = delete;

    // size entries, all empty (unbound, no name), and the link table, all links empty. False when
    // memory is short (the table then does not exist). UI thread.
    bool allocate(int size);
    void release();  // UI thread
    bool exists() const { return entries_ != nullptr; }
    int size() const { return size_; }

    // Fills entry index (the name is copied and cut to fit). False for an index outside the table.
    bool defineEntry(int index, const char* name, int displayRange, int instrumentBinding, int page, Part_c* module,
                     int parameterNumber, bool locked, int tag = -1, ParameterChangeCallback callback = nullptr,
                     void* callbackObject = nullptr);
    // Adds linkedEntry to the links of entry. False when either is outside the table or entry has
    // all its links.
    bool addLink(int entry, int linkedEntry);

    // The entry, or null outside the table or when the table does not exist. Any thread.
    const ParameterEntry_c* entry(int index) const;
    // The number of links of entry and its link k (-1 when there is none).
    int linkCount(int entry) const;
    int link(int entry, int k) const;
    // The entry's module, parameter number and instrument: the binding, or for -1 the current
    // instrument clamped into 0..numInstruments-1. Unbound and undefined entries give null / -1.
    ParameterLookup_c lookup(int entry, int currentInstrument, int numInstruments) const;

private:
    ParameterEntry_c* entries_ = nullptr;
    int* links_ = nullptr;  // kMaxLinks per entry, -1 = end
    int size_ = 0;
};

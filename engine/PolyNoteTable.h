// The synth's voice table: which voice plays which note of which instrument, in which phase of its
// life, since when. One entry per voice. Allocation and voice stealing follow fixed rules (findToTake).
//
// Threads: the table is changed on the audio thread (note events are handled inside the instrument's
// render) and by the UI thread only while rendering is blocked; it has no lock.
#pragma once

#include <cstdint>

#include "framework/Note.h"
#include "platform/Tool.h"

// The instrument side of the voice table: the per-instrument counters the table keeps, and the two
// calls it makes on the instrument that takes an entry. Instrument_c derives from it.
class PolyNoteOwner_c {
public:
    virtual ~PolyNoteOwner_c() = default;

    // Set by the table when a key goes down: flag = 1 when it is the first key held on that channel.
    // Audio thread.
    virtual void setFirstNoteFlag(int channel, int flag) = 0;
    // The table took voice (which played note) for a new note of this instrument, or freed it.
    // Audio thread.
    virtual void voiceTaken(int voice, NoteC_c note) = 0;

    // Entries of this instrument that are not free / that are held; a note was started. Kept by the
    // table, clamped into 0..table size. Audio thread (read elsewhere for display only).
    int getVoiceCount() const { return voiceCount; }
    int getHeldCount() const { return heldCount; }
    bool getHadNote() const { return hadNote; }
    void setHadNote(bool on) { hadNote = on; }

protected:
    friend class PolyNoteTable_c;
    int voiceCount = 0;
    int heldCount = 0;
    bool hadNote = false;
};

// One entry of the table (returned by value).
struct PolyNoteEntry_c {
    int state = 0;                     // PolyNoteTable_c::State
    int instrument = -1;               // -1 when cleared
    PolyNoteOwner_c* owner = nullptr;  // not owned
    int note = -1;
    int velocity = -1;                 // the release velocity once released
    int channel = -1;
    bool overlapping = false;          // another held note of the instrument/channel began > 30 ms earlier
    std::int32_t startTime = -1;       // millisecond clock at start
    std::int32_t releaseTime = -1;     // millisecond clock at release
};

class PolyNoteTable_c : public Tool_c {
public:
    enum State { kFree = 0, kHeld = 1, kReleased = 2, kFinishing = 3 };
    static constexpr int kAnyNote = 128;
    static constexpr int kAnyChannel = 16;
    static constexpr int kOverlapMs = 30;
    // Results of the instrument iteration.
    static constexpr int kNoneInUse = -3;
    static constexpr int kEnd = -2;

    // The millisecond clock; replaceable for tests.
    using Clock = std::uint32_t (*)();

    // Allocates voiceCount entries (at least 0) and clears them. UI thread.
    explicit PolyNoteTable_c(int voiceCount);
    ~PolyNoteTable_c() override;
    PolyNoteTable_c(const PolyNoteTable_c&) = delete;
    PolyNoteTable_c& operator=(const PolyNoteTable_c&) = delete;

    int size() const { return size_; }
    void setClock(Clock clock);

    // Every entry free and cleared; the owners' counters 0; used = held = 0.
    void clearAll();
    // Note, velocity and channel of the entry (-1s for a bad index).
    NoteC_c getNote(int voice) const;
    // True when the entry is not free and belongs to the instrument.
    // In the header: the render asks this for every voice at every chunk.
    bool getInstrumentNote(int voice, int instrument, NoteC_c& note) const {
        if (!valid(voice)) return false;
        const PolyNoteEntry_c& e = entries_[voice];
        if (e.state == kFree || e.instrument != instrument) return false;
        note = NoteC_c(e.note, e.velocity, e.channel);
        return true;
    }
    // True when the entry is held.
    bool getHeld(int voice, int& instrument, NoteC_c& note) const;
    // Iteration over the entries that are not free and belong to the instrument, in table order.
    // kNoneInUse when no entry is in use, kEnd after the last. One iteration at a time.
    int firstOfInstrument(int instrument);
    int nextOfInstrument(int instrument);
    // First held or released entry with those keys (note 128 = any, channel 16 = any); -1 if none.
    int findSounding(int instrument, int note, int channel) const;
    int findFree() const;
    // The entry to take for a new note when no free one may be used; -1 when every entry is finishing.
    int findToTake(int instrument, int note, int channel) const;
    // Held entries on that channel (16 = all).
    int countHeld(int channel) const;
    // Finds an entry for the note (clamped as a note on) and marks it held; -1 when none can be taken.
    // keepState is true when the entry was taken from a sounding note.
    int allocate(int instrument, PolyNoteOwner_c* owner, int polyphony, NoteC_c note, bool& keepState);
    // The first held entry of the instrument with that note and channel (16 in the request: any) is
    // released with the note's velocity as release velocity; -1 when none.
    int release(int instrument, NoteC_c note);
    // State changes; they return the entry as it is afterwards (a bad index gives a cleared entry).
    PolyNoteEntry_c free(int voice);
    PolyNoteEntry_c finish(int voice);

    PolyNoteEntry_c getEntry(int voice) const;
    int getState(int voice) const;
    int getUsedCount() const { return used_; }
    int getHeldTotal() const { return held_; }

private:
    bool valid(int voice) const { return voice >= 0 && voice < size_; }
    std::int32_t now() const;
    void setState(int voice, int state, PolyNoteOwner_c* taker);
    void clampCounters(PolyNoteOwner_c* a, PolyNoteOwner_c* b);

    PolyNoteEntry_c* entries_ = nullptr;
    int size_ = 0;
    int used_ = 0;
    int held_ = 0;
    int cursor_ = 0;
    Clock clock_ = nullptr;
};

/*
 * Tracks one entry per synth voice, holding its instrument, note, velocity, channel, start and
 * release times and a state: free, held, released or finishing. allocate takes a free entry, or,
 * once the owner has reached its polyphony or all entries are used, takes a sounding one chosen by
 * findToTake; release, finish and free then move the entry on. Every state change goes through
 * setState, which keeps the table's used and held counts and the owner's voiceCount and heldCount
 * in step and clamps them to 0..size. Times come from a replaceable millisecond clock and are
 * compared by age, so clock wrap does no harm.
 */
#include "engine/PolyNoteTable.h"

#include <new>

#include "platform/Clock.h"

namespace {

// The default clock; setClock falls back to it when given null.
std::uint32_t systemClock() { return platform::nowMs(); }

// The entry counts as on the requested channel; 16 in the request matches every channel.
bool sameChannel(int requested, int channel) {
    return requested == PolyNoteTable_c::kAnyChannel || requested == channel;
}

int clampCount(int value, int size) {
    if (value < 0) return 0;
    if (value > size) return size;
    return value;
}

}  // namespace

// A non-positive count or a failed allocation leaves size 0, so every search finds nothing and
// allocate returns -1.
PolyNoteTable_c::PolyNoteTable_c(int voiceCount) : clock_(systemClock) {
    if (voiceCount > 0) {
        entries_ = new (std::nothrow) PolyNoteEntry_c[voiceCount];
        if (entries_ != nullptr) size_ = voiceCount;
    }
    clearAll();
}

PolyNoteTable_c::~PolyNoteTable_c() { delete[] entries_; }

void PolyNoteTable_c::setClock(Clock clock) { clock_ = clock != nullptr ? clock : systemClock; }

std::int32_t PolyNoteTable_c::now() const { return static_cast<std::int32_t>(clock_()); }

void PolyNoteTable_c::clearAll() {
    for (int i = 0; i < size_; ++i) {
        PolyNoteEntry_c& e = entries_[i];
        // The owner's counts are set to zero rather than decremented, so an owner with several
        // entries is zeroed again for each one and ends at 0.
        if (e.owner != nullptr) {
            e.owner->voiceCount = 0;
            e.owner->heldCount = 0;
        }
        e = PolyNoteEntry_c();
    }
    used_ = 0;
    held_ = 0;
    cursor_ = 0;
}

NoteC_c PolyNoteTable_c::getNote(int voice) const {
    if (!valid(voice)) return NoteC_c();
    const PolyNoteEntry_c& e = entries_[voice];
    return NoteC_c(e.note, e.velocity, e.channel);
}

bool PolyNoteTable_c::getHeld(int voice, int& instrument, NoteC_c& note) const {
    if (!valid(voice)) return false;
    const PolyNoteEntry_c& e = entries_[voice];
    if (e.state != kHeld) return false;
    instrument = e.instrument;
    note = NoteC_c(e.note, e.velocity, e.channel);
    return true;
}

int PolyNoteTable_c::firstOfInstrument(int instrument) {
    // The cursor is a member, so a scan started here continues through nextOfInstrument; starting
    // another scan resets it. The result is kNoneInUse when no entry is used, otherwise the first
    // match or kEnd.
    cursor_ = 0;
    if (used_ <= 0) return kNoneInUse;
    return nextOfInstrument(instrument);
}

int PolyNoteTable_c::nextOfInstrument(int instrument) {
    while (cursor_ < size_) {
        const int i = cursor_++;
        if (entries_[i].state != kFree && entries_[i].instrument == instrument) return i;
    }
    return kEnd;
}

// Only held or released entries count; kAnyNote and kAnyChannel match everything, and the lowest
// matching index is returned.
int PolyNoteTable_c::findSounding(int instrument, int note, int channel) const {
    for (int i = 0; i < size_; ++i) {
        const PolyNoteEntry_c& e = entries_[i];
        if (e.state != kHeld && e.state != kReleased) continue;
        if (e.instrument != instrument) continue;
        if (note != kAnyNote && e.note != note) continue;
        if (!sameChannel(channel, e.channel)) continue;
        return i;
    }
    return -1;
}

int PolyNoteTable_c::findFree() const {
    for (int i = 0; i < size_; ++i)
        if (entries_[i].state == kFree) return i;
    return -1;
}

int PolyNoteTable_c::findToTake(int instrument, int note, int channel) const {
    // The rules in order: the first that yields a candidate decides. Within a rule the oldest time
    // wins and ties go to the lower entry. Times are compared by their age against the clock (now
    // minus time, unsigned), so the choice stays right when the millisecond clock wraps.
    struct Rule {
        int state;
        bool ownInstrument;
        bool sameNote;
        bool sameChannelOnly;
    };
    static constexpr Rule kRules[] = {
        {kReleased, true, true, true},     // released, same note and channel
        {kReleased, true, false, true},    // released, same channel
        {kHeld, true, true, true},         // held, same note and channel
        {kHeld, true, false, true},        // held, same channel
        {kReleased, false, false, false},  // any released
        {kHeld, false, false, false},      // any held
    };
    const std::uint32_t t0 = static_cast<std::uint32_t>(now());
    for (const Rule& rule : kRules) {
        int candidate = -1;
        std::uint32_t oldest = 0;
        for (int i = 0; i < size_; ++i) {
            const PolyNoteEntry_c& e = entries_[i];
            if (e.state != rule.state) continue;
            if (rule.ownInstrument && e.instrument != instrument) continue;
            if (rule.sameNote && e.note != note) continue;
            if (rule.sameChannelOnly && !sameChannel(channel, e.channel)) continue;
            const std::int32_t t = rule.state == kReleased ? e.releaseTime : e.startTime;
            // The age is computed in unsigned arithmetic: with the clock at 5 after a wrap, a time
            // stored as -5 gives age 10, which is older than a time of 3 with age 2.
            const std::uint32_t age = t0 - static_cast<std::uint32_t>(t);
            if (candidate < 0 || age > oldest) {
                candidate = i;
                oldest = age;
            }
        }
        if (candidate >= 0) return candidate;
    }
    return -1;
}

int PolyNoteTable_c::countHeld(int channel) const {
    int n = 0;
    for (int i = 0; i < size_; ++i)
        if (entries_[i].state == kHeld && sameChannel(channel, entries_[i].channel)) ++n;
    return n;
}

// Keeps the table counts and both owners' counts within 0..size_ after every change, so an
// unbalanced decrement never leaves a negative count.
void PolyNoteTable_c::clampCounters(PolyNoteOwner_c* a, PolyNoteOwner_c* b) {
    used_ = clampCount(used_, size_);
    held_ = clampCount(held_, size_);
    PolyNoteOwner_c* owners[2] = {a, b};
    for (PolyNoteOwner_c* o : owners) {
        if (o == nullptr) continue;
        o->voiceCount = clampCount(o->voiceCount, size_);
        o->heldCount = clampCount(o->heldCount, size_);
    }
}

void PolyNoteTable_c::setState(int voice, int state, PolyNoteOwner_c* taker) {
    PolyNoteEntry_c& e = entries_[voice];
    const int from = e.state;
    PolyNoteOwner_c* owner = e.owner;
    if (state == kHeld) {
        // When a held entry is taken, the old owner loses one voice and one held note while the
        // table's used and held counts stay the same. For example, A goes from 3/3 to 2/2 and B
        // from 0/0 to 1/1.
        if (from == kHeld) {
            // Taken from a held note.
            if (owner != nullptr) {
                --owner->voiceCount;
                --owner->heldCount;
            }
        } else {
            // A free entry adds to both used_ and held_. A released or finishing entry was already
            // taken off its owner's heldCount, so only its voiceCount drops.
            if (from == kFree) {
                ++used_;
            } else if (owner != nullptr) {
                --owner->voiceCount;  // released or finishing: used stays
            }
            ++held_;
        }
        if (taker != nullptr) {
            ++taker->voiceCount;
            ++taker->heldCount;
            taker->hadNote = true;
        }
        e.state = kHeld;
        e.owner = taker;
        clampCounters(owner, taker);
        // The first-key flag: set when this is now the only held entry on its channel (for a held
        // entry taken by the same instrument it is left alone).
        if (taker != nullptr && (from != kHeld || taker != owner))
            taker->setFirstNoteFlag(e.channel, countHeld(e.channel) == 1 ? 1 : 0);
        return;
    }
    // A non-held target equal to the current state changes nothing, so freeing a free entry or
    // finishing twice leaves every count as it is.
    if (state == from) return;
    if (from == kHeld) {
        --held_;
        if (owner != nullptr) --owner->heldCount;
    }
    // The owner stays recorded through release and finishing, so freeing an entry still takes it
    // off the owner's voiceCount.
    if (state == kFree) {
        --used_;
        if (owner != nullptr) --owner->voiceCount;
    } else if (from == kFree) {
        // Never reached through the public operations (free entries are not released or finished).
        ++used_;
        if (owner != nullptr) ++owner->voiceCount;
    }
    e.state = state;
    clampCounters(owner, nullptr);
}

int PolyNoteTable_c::allocate(int instrument, PolyNoteOwner_c* owner, int polyphony, NoteC_c note,
                              bool& keepState) {
    keepState = false;
    if (size_ <= 0) return -1;
    note.clampNoteOn();
    // A polyphony of zero or less is treated as 1. Taking happens when the owner's voices reach it
    // or when the table is full.
    if (polyphony <= 0) polyphony = 1;
    const int ownCount = owner != nullptr ? owner->voiceCount : 0;
    int voice;
    if (ownCount >= polyphony || used_ >= size_) {
        voice = findToTake(instrument, note.note, note.channel);
        if (voice < 0) return -1;  // every entry is finishing: the note is dropped
        // voiceTaken receives the old note before the entry is overwritten; keepState tells the
        // caller that a sounding voice is reused.
        if (owner != nullptr) owner->voiceTaken(voice, getNote(voice));
        keepState = true;
    } else {
        voice = findFree();
        if (voice < 0) return -1;
    }
    // The flag is cleared first; setState sets it back to 1 when the new note is the only held
    // entry on its channel.
    if (owner != nullptr) owner->setFirstNoteFlag(note.channel, 0);
    PolyNoteEntry_c& e = entries_[voice];
    const std::int32_t t = now();
    // The earliest start among the other held entries of the instrument on that channel, as the
    // longest time since then (wrap-safe).
    bool found = false;
    std::int32_t longest = 0;
    for (int i = 0; i < size_; ++i) {
        if (i == voice) continue;
        const PolyNoteEntry_c& o = entries_[i];
        if (o.state != kHeld || o.instrument != instrument || o.channel != note.channel) continue;
        const std::int32_t since =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(t) - static_cast<std::uint32_t>(o.startTime));
        if (!found || since > longest) longest = since;
        found = true;
    }
    e.instrument = instrument;
    e.note = note.note;
    e.velocity = note.velocity;
    e.channel = note.channel;
    e.startTime = t;
    // The note counts as overlapping only when another held note of the same instrument and
    // channel started more than kOverlapMs before it.
    e.overlapping = found && longest > kOverlapMs;
    setState(voice, kHeld, owner);
    return voice;
}

// Only the first held match in index order is released. Its velocity becomes the release velocity
// and its release time restarts its age for findToTake; the result is -1 when nothing matches.
int PolyNoteTable_c::release(int instrument, NoteC_c note) {
    for (int i = 0; i < size_; ++i) {
        PolyNoteEntry_c& e = entries_[i];
        if (e.state != kHeld || e.instrument != instrument || e.note != note.note) continue;
        if (!sameChannel(note.channel, e.channel)) continue;
        e.releaseTime = now();
        e.velocity = note.velocity;
        setState(i, kReleased, nullptr);
        return i;
    }
    return -1;
}

PolyNoteEntry_c PolyNoteTable_c::free(int voice) {
    if (!valid(voice)) return PolyNoteEntry_c();
    // Returns a copy of the entry after the change, so the caller still sees its note, instrument
    // and owner. An invalid voice gives a default entry.
    setState(voice, kFree, nullptr);
    return entries_[voice];
}

PolyNoteEntry_c PolyNoteTable_c::finish(int voice) {
    if (!valid(voice)) return PolyNoteEntry_c();
    // Free entries are left free, so finishing them cannot count them as used.
    if (entries_[voice].state != kFree) setState(voice, kFinishing, nullptr);
    return entries_[voice];
}

PolyNoteEntry_c PolyNoteTable_c::getEntry(int voice) const {
    return valid(voice) ? entries_[voice] : PolyNoteEntry_c();
}

// A voice out of range reads as free.
int PolyNoteTable_c::getState(int voice) const { return valid(voice) ? entries_[voice].state : kFree; }

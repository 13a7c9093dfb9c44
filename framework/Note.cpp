/*
 * Keeps a note, a velocity and, for NoteC_c, a channel inside MIDI ranges. set stores the fields
 * and then calls the virtual clamp, so a NoteC_c also clamps its channel through its own clampAny.
 * Each NoteC_c check or clamp calls the Note_c version first and then adds the channel range
 * 0..15.
 */
#include "framework/Note.h"

namespace {

int clampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

bool inRange(int v, int lo, int hi) { return v >= lo && v <= hi; }

}  // namespace

Note_c& Note_c::set(int, int, int) { return *this; }

Note_c& Note_c::set(int newNote, int newVelocity) {
    note = newNote;
    velocity = newVelocity;
    clamp();
    return *this;
}

void Note_c::clear() {
    note = -1;
    velocity = -1;
}

bool Note_c::isValidNoteOn() const { return inRange(note, 0, 127) && inRange(velocity, 1, 127); }

bool Note_c::isValid() const { return inRange(note, 0, 127) && inRange(velocity, 0, 127); }

void Note_c::clampNoteOn() {
    note = clampInt(note, 0, 127);
    velocity = clampInt(velocity, 1, 127);
}

void Note_c::clampAny() {
    note = clampInt(note, 0, 127);
    velocity = clampInt(velocity, 0, 127);
}

void Note_c::clampForNoteOn() { clampNoteOn(); }

void Note_c::clamp() { clampAny(); }

// clamp() dispatches to NoteC_c::clampAny, so set(200, 0, 20) stores note 127, velocity 0 and
// channel 15.
Note_c& NoteC_c::set(int newNote, int newVelocity, int newChannel) {
    note = newNote;
    velocity = newVelocity;
    channel = newChannel;
    clamp();
    return *this;
}

// -1 in all three fields marks an empty record; both validity checks then fail because -1 lies
// outside every range.
void NoteC_c::clear() {
    Note_c::clear();
    channel = -1;
}

bool NoteC_c::isValidNoteOn() const { return Note_c::isValidNoteOn() && inRange(channel, 0, 15); }

bool NoteC_c::isValid() const { return Note_c::isValid() && inRange(channel, 0, 15); }

void NoteC_c::clampNoteOn() {
    Note_c::clampNoteOn();
    channel = clampInt(channel, 0, 15);
}

void NoteC_c::clampAny() {
    Note_c::clampAny();
    channel = clampInt(channel, 0, 15);
}

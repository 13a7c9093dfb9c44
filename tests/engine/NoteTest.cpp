/*
 * Tests the note records `Note_c` (note and velocity) and `NoteC_c`, which adds a channel: their
 * defaults, validity checks, clamping and `set` forms, and what is kept when a `NoteC_c` is viewed
 * or passed as a `Note_c`.
 */
#include "framework/Note.h"

#include <gtest/gtest.h>

namespace {

TEST(NoteRecord, DefaultsValidityAndClamps) {
    // A default record has -1 for every field and is not valid.
    NoteC_c none;
    EXPECT_EQ(none.note, -1);
    EXPECT_EQ(none.velocity, -1);
    EXPECT_EQ(none.channel, -1);
    EXPECT_FALSE(none.isValid());
    EXPECT_FALSE(none.isValidNoteOn());

    // Valid means note and velocity are in 0 to 127 and the channel in 0 to 15; a valid note-on
    // also needs a velocity of at least 1.
    struct Case {
        int note, velocity, channel;
        bool valid, validNoteOn;
    } const cases[] = {
        {60, 100, 0, true, true},   {60, 0, 0, true, false},   {128, 100, 0, false, false},
        {60, 128, 0, false, false}, {60, 100, 16, false, false}, {0, 1, 15, true, true},
    };
    for (const Case& c : cases) {
        NoteC_c n(c.note, c.velocity, c.channel);
        EXPECT_EQ(n.isValid(), c.valid) << c.note << " " << c.velocity << " " << c.channel;
        EXPECT_EQ(n.isValidNoteOn(), c.validNoteOn) << c.note << " " << c.velocity << " " << c.channel;
        // Seen as a plain note record the channel does not count.
        Note_c& plain = n;
        // The qualified call uses the base check, so channel 16 passes when note and velocity are
        // in range.
        EXPECT_EQ(plain.Note_c::isValid(), c.note >= 0 && c.note <= 127 && c.velocity >= 0 && c.velocity <= 127);
    }

    struct Clamp {
        int velocity;
        int afterNoteOn, afterAny;
    } const clamps[] = {{0, 1, 0}, {-4, 1, 0}, {200, 127, 127}, {64, 64, 64}};
    for (const Clamp& c : clamps) {
        Note_c a(60, c.velocity), b(60, c.velocity);
        a.clampForNoteOn();
        b.clamp();
        EXPECT_EQ(a.velocity, c.afterNoteOn) << c.velocity;
        EXPECT_EQ(b.velocity, c.afterAny) << c.velocity;
    }
}

TEST(NoteRecord, SetForms) {
    NoteC_c n;
    // `set` clamps rather than rejects: note 130 becomes 127 and channel 20 becomes 15.
    n.set(130, 64, 20);
    EXPECT_EQ(n.note, 127);
    EXPECT_EQ(n.velocity, 64);
    EXPECT_EQ(n.channel, 15);
    // The two-value form keeps the earlier channel of 15.
    n.set(-3, 300);
    EXPECT_EQ(n.note, 0);
    EXPECT_EQ(n.velocity, 127);
    EXPECT_EQ(n.channel, 15);
    // `clear` makes the channel -1 again, as in a default record.
    n.clear();
    EXPECT_EQ(n.channel, -1);

    Note_c plain(10, 20);
    plain.set(30, 40, 5);  // a plain record has no channel: nothing changes
    EXPECT_EQ(plain.note, 10);
    EXPECT_EQ(plain.velocity, 20);
    // Passed by value as a Note_c, a NoteC_c keeps note and velocity.
    auto take = [](Note_c note) { return note.note * 1000 + note.velocity; };
    EXPECT_EQ(take(NoteC_c(61, 99, 3)), 61099);
}

}  // namespace

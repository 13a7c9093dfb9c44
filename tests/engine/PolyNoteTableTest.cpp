// The voice table: allocation, the six stealing rules, release, the counters it keeps.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/PolyNoteTable.h"

namespace {

std::uint32_t gClock = 1000;
std::uint32_t fakeClock() { return gClock; }

struct FakeOwner : PolyNoteOwner_c {
    std::vector<std::pair<int, int>> flags;  // (channel, flag)
    std::vector<std::pair<int, int>> taken;  // (voice, old note)
    void setFirstNoteFlag(int channel, int flag) override { flags.emplace_back(channel, flag); }
    void voiceTaken(int voice, NoteC_c note) override { taken.emplace_back(voice, note.note); }
};

class PolyNoteTableTest : public ::testing::Test {
protected:
    PolyNoteTableTest() : table(8) {
        gClock = 1000;
        table.setClock(fakeClock);
    }
    int play(int note, int channel = 0, PolyNoteOwner_c* owner = nullptr, int instrument = 0, int poly = 8) {
        bool keep = false;
        lastKeep = false;
        const int v = table.allocate(instrument, owner != nullptr ? owner : &ins, poly, NoteC_c(note, 100, channel), keep);
        lastKeep = keep;
        ++gClock;
        return v;
    }
    PolyNoteTable_c table;
    FakeOwner ins;
    bool lastKeep = false;
};

TEST_F(PolyNoteTableTest, NinthNoteTakesTheOldestHeldVoice) {
    for (int n = 0; n < 8; ++n) EXPECT_EQ(play(60 + n), n);
    EXPECT_FALSE(lastKeep);
    EXPECT_EQ(table.getUsedCount(), 8);
    EXPECT_EQ(ins.getVoiceCount(), 8);
    EXPECT_EQ(play(72), 0);  // rule 4: oldest held on the channel
    EXPECT_TRUE(lastKeep);
    ASSERT_EQ(ins.taken.size(), 1u);
    EXPECT_EQ(ins.taken[0], std::make_pair(0, 60));
    EXPECT_EQ(table.getNote(0).note, 72);
    EXPECT_EQ(ins.getVoiceCount(), 8);
    EXPECT_EQ(ins.getHeldCount(), 8);
    EXPECT_EQ(table.getHeldTotal(), 8);
}

TEST_F(PolyNoteTableTest, ReplayedNoteGetsAFreeVoiceAndOnlyAFullTableTakesItsReleasedVoice) {
    EXPECT_EQ(play(60), 0);
    EXPECT_EQ(table.release(0, NoteC_c(60, 30, 0)), 0);
    EXPECT_EQ(table.getEntry(0).velocity, 30);  // the release velocity
    EXPECT_EQ(play(60), 1);                      // a free voice exists
    EXPECT_FALSE(lastKeep);
    for (int n = 0; n < 6; ++n) play(40 + n);
    ASSERT_EQ(table.getUsedCount(), 8);
    // Voice 2 is released later than voice 0 but plays another note: rule 1 prefers the same note.
    table.release(0, NoteC_c(40, 0, 0));
    ++gClock;
    EXPECT_EQ(play(60), 0);
    EXPECT_TRUE(lastKeep);
}

// Each case builds the table from notes (instrument, note, channel, released), started one ms apart
// and released one ms apart in the order given, then asks findToTake.
struct TakeCase {
    const char* rule;
    struct Slot {
        int instrument, note, channel;
        bool released;
    } slots[8];
    int instrument, note, channel;
    int expected;
};

const TakeCase kTakeCases[] = {
    {"1 released same note and channel, oldest release",
     {{0, 60, 0, true}, {0, 61, 0, true}, {0, 60, 0, true}, {0, 62, 0, false}, {0, 63, 0, false},
      {0, 64, 0, false}, {0, 65, 0, false}, {0, 66, 0, false}},
     0, 60, 0, 0},
    {"2 released same channel beats held same note",
     {{0, 60, 0, false}, {0, 61, 0, true}, {0, 62, 0, false}, {0, 63, 0, false}, {0, 64, 0, false},
      {0, 65, 0, false}, {0, 66, 0, false}, {0, 67, 0, false}},
     0, 60, 0, 1},
    {"3 held same note and channel",
     {{0, 61, 0, false}, {0, 60, 1, false}, {0, 60, 0, false}, {1, 62, 0, true}, {0, 63, 0, false},
      {0, 64, 0, false}, {0, 65, 0, false}, {0, 66, 0, false}},
     0, 60, 0, 2},
    {"4 held same channel, oldest start",
     {{0, 61, 1, false}, {0, 62, 0, false}, {0, 63, 0, false}, {1, 62, 0, true}, {0, 64, 1, false},
      {0, 65, 1, false}, {0, 66, 1, false}, {0, 67, 1, false}},
     0, 60, 0, 1},
    {"5 any released of another instrument",
     {{1, 61, 0, false}, {1, 62, 0, true}, {1, 63, 0, true}, {0, 64, 1, false}, {0, 65, 1, false},
      {0, 66, 1, false}, {0, 67, 1, false}, {0, 68, 1, false}},
     0, 60, 0, 1},
    {"6 any held",
     {{0, 61, 1, false}, {1, 62, 0, false}, {1, 63, 0, false}, {0, 64, 1, false}, {0, 65, 1, false},
      {0, 66, 1, false}, {0, 67, 1, false}, {0, 68, 1, false}},
     0, 60, 0, 0},
    {"channel 16 in the request counts as the same channel",
     {{0, 61, 3, false}, {0, 62, 5, true}, {0, 63, 0, false}, {0, 64, 1, false}, {0, 65, 1, false},
      {0, 66, 1, false}, {0, 67, 1, false}, {0, 68, 1, false}},
     0, 60, 16, 1},
};

class FindToTakeTest : public ::testing::TestWithParam<TakeCase> {};

TEST_P(FindToTakeTest, FirstRuleWithACandidateDecides) {
    const TakeCase& c = GetParam();
    PolyNoteTable_c table(8);
    FakeOwner owners[2];
    gClock = 5000;
    table.setClock(fakeClock);
    for (const auto& s : c.slots) {
        bool keep = false;
        table.allocate(s.instrument, &owners[s.instrument], 8, NoteC_c(s.note, 100, s.channel), keep);
        ++gClock;
    }
    for (const auto& s : c.slots) {
        if (!s.released) continue;
        // Release the first held entry of that note: in slot order, one ms apart.
        table.release(s.instrument, NoteC_c(s.note, 0, s.channel));
        ++gClock;
    }
    EXPECT_EQ(table.findToTake(c.instrument, c.note, c.channel), c.expected) << c.rule;
}

INSTANTIATE_TEST_SUITE_P(Rules, FindToTakeTest, ::testing::ValuesIn(kTakeCases));

TEST_F(PolyNoteTableTest, EqualTimesGoToTheLowerEntryAndFinishingEntriesAreNeverTaken) {
    for (int n = 0; n < 8; ++n) play(60 + n);
    const std::uint32_t t = gClock;
    table.release(0, NoteC_c(65, 0, 0));
    table.release(0, NoteC_c(62, 0, 0));  // same millisecond as the release of entry 5
    EXPECT_EQ(table.getEntry(5).releaseTime, static_cast<std::int32_t>(t));
    EXPECT_EQ(table.findToTake(0, 70, 0), 2);
    for (int v = 0; v < 8; ++v) table.finish(v);
    EXPECT_EQ(table.findToTake(0, 70, 0), -1);
    EXPECT_EQ(play(70), -1);  // every entry finishing: the note is dropped
    EXPECT_EQ(table.getUsedCount(), 8);
    EXPECT_EQ(table.getHeldTotal(), 0);
}

TEST_F(PolyNoteTableTest, StealingStaysRightWhenTheClockWraps) {
    gClock = 0xFFFFFFF0u;  // the clock passes 2^32 (and the signed range) while notes are held
    for (int n = 0; n < 8; ++n) {
        play(60 + n);
        gClock += 4;
    }
    EXPECT_EQ(table.findToTake(0, 80, 0), 0);
    table.release(0, NoteC_c(61, 0, 0));
    gClock += 10;
    table.release(0, NoteC_c(67, 0, 0));
    EXPECT_EQ(table.findToTake(0, 80, 0), 1);
}

TEST_F(PolyNoteTableTest, ReleaseMatchesInstrumentNoteAndChannelWithChannel16ForAny) {
    play(60, 3);
    play(60, 5);
    EXPECT_EQ(table.release(1, NoteC_c(60, 0, 3)), -1);   // other instrument
    EXPECT_EQ(table.release(0, NoteC_c(60, 0, 4)), -1);   // other channel
    EXPECT_EQ(table.release(0, NoteC_c(60, 0, 16)), 0);   // any channel: the first held entry
    EXPECT_EQ(table.release(0, NoteC_c(60, 0, 16)), 1);
    EXPECT_EQ(table.release(0, NoteC_c(60, 0, 16)), -1);  // a second note off does nothing
    EXPECT_EQ(table.getHeldTotal(), 0);
    EXPECT_EQ(ins.getHeldCount(), 0);
    EXPECT_EQ(ins.getVoiceCount(), 2);
}

TEST_F(PolyNoteTableTest, AllocationClampsTheNoteAndSetsTheFirstKeyFlag) {
    bool keep = false;
    const int v = table.allocate(0, &ins, 8, NoteC_c(130, 0, 2), keep);
    EXPECT_EQ(table.getNote(v).note, 127);
    EXPECT_EQ(table.getNote(v).velocity, 1);
    ++gClock;
    play(50, 2);
    play(51, 4);
    // allocate clears the flag first, then the state change sets it for the first key of a channel.
    const std::vector<std::pair<int, int>> expected = {{2, 0}, {2, 1}, {2, 0}, {2, 0}, {4, 0}, {4, 1}};
    EXPECT_EQ(ins.flags, expected);
    EXPECT_TRUE(ins.getHadNote());
}

TEST_F(PolyNoteTableTest, OverlappingNeedsAHeldNoteStartedMoreThan30MsEarlier) {
    play(60);
    gClock += 29;  // 30 ms after the first
    EXPECT_FALSE(table.getEntry(play(61)).overlapping);
    EXPECT_TRUE(table.getEntry(play(62)).overlapping);  // 31 ms
    EXPECT_FALSE(table.getEntry(play(63, 1)).overlapping);  // other channel
}

TEST_F(PolyNoteTableTest, PolyphonyLimitsTheInstrumentAndZeroCountsAsOne) {
    EXPECT_EQ(play(60, 0, nullptr, 0, 0), 0);
    EXPECT_EQ(play(61, 0, nullptr, 0, 0), 0);  // takes its own voice
    EXPECT_TRUE(lastKeep);
    EXPECT_EQ(table.getUsedCount(), 1);
    FakeOwner other;
    EXPECT_EQ(play(62, 0, &other, 1, 2), 1);
    EXPECT_EQ(play(63, 0, &other, 1, 2), 2);
    EXPECT_EQ(play(64, 0, &other, 1, 2), 1);  // limit 2: its own oldest voice
    EXPECT_EQ(other.getVoiceCount(), 2);
}

TEST_F(PolyNoteTableTest, CountersFollowEveryStateChange) {
    FakeOwner other;
    for (int n = 0; n < 8; ++n) play(60 + n);
    table.release(0, NoteC_c(60, 0, 0));
    table.finish(1);
    table.free(2);
    EXPECT_EQ(table.getUsedCount(), 7);
    EXPECT_EQ(table.getHeldTotal(), 5);
    EXPECT_EQ(ins.getVoiceCount(), 7);
    EXPECT_EQ(ins.getHeldCount(), 5);
    // A full table for the other instrument: the released entry is taken (rule 5).
    play(70, 1, &other, 1);  // free entry 2
    EXPECT_EQ(play(71, 0, &other, 1), 0);
    EXPECT_EQ(ins.getVoiceCount(), 6);
    EXPECT_EQ(ins.getHeldCount(), 5);
    EXPECT_EQ(other.getVoiceCount(), 2);
    EXPECT_EQ(other.getHeldCount(), 2);
    EXPECT_EQ(table.getHeldTotal(), 7);
    EXPECT_EQ(table.getUsedCount(), 8);
    // Held taken by another instrument (rule 6): counts move from one owner to the other.
    EXPECT_EQ(play(72, 2, &other, 1), 3);
    EXPECT_EQ(ins.getVoiceCount(), 5);
    EXPECT_EQ(other.getVoiceCount(), 3);
    table.free(1);
    table.free(1);  // freeing a free entry changes nothing
    EXPECT_EQ(table.getUsedCount(), 7);
    table.clearAll();
    EXPECT_EQ(ins.getVoiceCount() + ins.getHeldCount() + other.getVoiceCount() + table.getUsedCount(), 0);
}

TEST_F(PolyNoteTableTest, IterationOverAnInstrumentsEntries) {
    EXPECT_EQ(table.firstOfInstrument(0), PolyNoteTable_c::kNoneInUse);
    FakeOwner other;
    play(60);
    play(61, 0, &other, 1);
    play(62);
    std::vector<int> seen;
    for (int v = table.firstOfInstrument(0); v >= 0; v = table.nextOfInstrument(0)) seen.push_back(v);
    EXPECT_EQ(seen, (std::vector<int>{0, 2}));
    EXPECT_EQ(table.nextOfInstrument(0), PolyNoteTable_c::kEnd);
    EXPECT_EQ(table.findSounding(1, PolyNoteTable_c::kAnyNote, PolyNoteTable_c::kAnyChannel), 1);
    EXPECT_EQ(table.countHeld(0), 3);
    EXPECT_EQ(table.countHeld(5), 0);
}

TEST(PolyNoteTableBadInput, BadIndexesAndEmptyTablesAreHarmless) {
    PolyNoteTable_c empty(0);
    bool keep = true;
    EXPECT_EQ(empty.allocate(0, nullptr, 8, NoteC_c(60, 100, 0), keep), -1);
    EXPECT_EQ(empty.firstOfInstrument(0), PolyNoteTable_c::kNoneInUse);
    PolyNoteTable_c table(2);
    EXPECT_EQ(table.getNote(-1).note, -1);
    EXPECT_EQ(table.free(7).state, PolyNoteTable_c::kFree);
    EXPECT_EQ(table.finish(-2).state, PolyNoteTable_c::kFree);
    EXPECT_EQ(table.allocate(0, nullptr, 8, NoteC_c(60, 100, 0), keep), 0);  // no owner object
    EXPECT_EQ(table.getUsedCount(), 1);
}

}  // namespace

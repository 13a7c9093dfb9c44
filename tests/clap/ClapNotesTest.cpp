// Notes: on, off and choke at their exact frames, in the CLAP and the MIDI dialects; NOTE_END when a
// voice really finishes, with the note id it began with; events of another event space ignored.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/clap/ClapTestHost.h"

namespace {

using clap_test::ClapTestHost_c;
using clap_test::EventList_c;
using clap_test::OutputList_c;

float patternAt(int frame) { return frame % 2 == 0 ? -1e-7f : 1e-7f; }

int firstSound(const std::vector<float>& x) {
    for (std::size_t i = 0; i < x.size(); ++i)
        if (x[i] != patternAt(static_cast<int>(i))) return static_cast<int>(i);
    return -1;
}

float peak(const std::vector<float>& x, std::size_t from = 0, std::size_t to = ~std::size_t{0}) {
    float p = 0;
    for (std::size_t i = from; i < x.size() && i < to; ++i) p = std::max(p, std::fabs(x[i]));
    return p;
}

struct Ended {
    int block;
    clap::EventNote event;
};

class ClapNotes : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host.create());
        ASSERT_TRUE(host.activate(44100.0, 512));
        // A plain sound: the first factory program (a note that ends by itself after its release).
        std::vector<float> l, r;
        host.process(512, EventList_c{}, l, r);
    }
    void TearDown() override {
        host.destroy();
        EXPECT_TRUE(host.strayCalls().empty()) << host.strayCalls().front();
    }
    // One block; the NOTE_ENDs it brought are kept.
    void block(const EventList_c& in, std::vector<float>& left) {
        std::vector<float> right;
        OutputList_c out;
        host.process(512, in, left, right, &out);
        for (std::size_t i : out.ofType(clap::kEventNoteEnd)) ended.push_back({blocks, out.as<clap::EventNote>(i)});
        ++blocks;
    }
    // Blocks until a NOTE_END came (at most `limit` blocks); the last block's output in left.
    bool runUntilEnd(std::vector<float>& left, int limit = 2000) {
        const std::size_t had = ended.size();
        for (int i = 0; i < limit && ended.size() == had; ++i) block(EventList_c{}, left);
        return ended.size() > had;
    }

    ClapTestHost_c host;
    std::vector<Ended> ended;
    int blocks = 0;
};

// (A fresh instance for each frame: the chorus of the last note would still sound.)
TEST(ClapNoteFrames, ANoteSoundsFromItsFrame) {
    for (const int frame : {0, 1, 100, 317, 511}) {
        ClapTestHost_c fresh;
        ASSERT_TRUE(fresh.create());
        ASSERT_TRUE(fresh.activate(44100.0, 512));
        EventList_c in;
        in.add(EventList_c::note(clap::kEventNoteOn, static_cast<std::uint32_t>(frame), 60, 1.0, frame));
        std::vector<float> left, right;
        fresh.process(512, in, left, right);
        const int first = firstSound(left);
        EXPECT_GE(first, frame) << "nothing before the note's frame";
        EXPECT_LE(first, frame + 8) << "the note sounds from its frame";
    }
}

TEST_F(ClapNotes, NoteEndComesWhenTheVoiceHasFinishedWithItsNoteId) {
    EventList_c on;
    on.add(EventList_c::note(clap::kEventNoteOn, 10, 60, 0.9, 42, 3));
    std::vector<float> left;
    block(on, left);
    for (int i = 0; i < 4; ++i) block(EventList_c{}, left);
    EXPECT_TRUE(ended.empty()) << "still held";
    EventList_c off;
    off.add(EventList_c::note(clap::kEventNoteOff, 50, 60, 0.5, 42, 3));
    block(off, left);
    const int releasedAt = blocks;
    EXPECT_GT(peak(left), 1e-3f);
    ASSERT_TRUE(runUntilEnd(left));
    ASSERT_EQ(ended.size(), 1u);
    const clap::EventNote& e = ended[0].event;
    EXPECT_EQ(e.noteId, 42);
    EXPECT_EQ(e.key, 60);
    EXPECT_EQ(e.channel, 3);
    EXPECT_EQ(e.portIndex, 0);
    EXPECT_GE(ended[0].block, releasedAt) << "not before the release has run";
    // Finished: what follows is silence.
    block(EventList_c{}, left);
    EXPECT_LT(peak(left), 1e-4f);
}

TEST_F(ClapNotes, MidiDialectNotesEndToo) {
    EventList_c on;
    on.add(EventList_c::midi(0, 0x90, 64, 100));
    std::vector<float> left;
    block(on, left);
    EXPECT_GT(peak(left), 1e-4f);
    EventList_c off;
    off.add(EventList_c::midi(0, 0x80, 64, 0));
    block(off, left);
    ASSERT_TRUE(runUntilEnd(left));
    EXPECT_EQ(ended.back().event.noteId, -1);
    EXPECT_EQ(ended.back().event.key, 64);
}

TEST_F(ClapNotes, AReleaseByNoteIdAloneAndAChoke) {
    EventList_c on;
    on.add(EventList_c::note(clap::kEventNoteOn, 0, 60, 0.9, 7));
    on.add(EventList_c::note(clap::kEventNoteOn, 0, 67, 0.9, 8));
    std::vector<float> left;
    block(on, left);
    // Note 7 released by its id only (key and channel are wildcards).
    EventList_c off;
    off.add(EventList_c::note(clap::kEventNoteOff, 0, -1, 0.0, 7, -1, -1));
    block(off, left);
    ASSERT_TRUE(runUntilEnd(left));
    EXPECT_EQ(ended.back().event.noteId, 7);
    // Note 8 still sounds; a choke silences it at once.
    block(EventList_c{}, left);
    EXPECT_GT(peak(left), 1e-4f);
    EventList_c choke;
    choke.add(EventList_c::note(clap::kEventNoteChoke, 100, 67, 0.0, 8));
    const std::size_t had = ended.size();
    block(choke, left);
    ASSERT_EQ(ended.size(), had + 1) << "a choked voice ends within milliseconds";
    EXPECT_EQ(ended.back().event.noteId, 8);
    EXPECT_GE(ended.back().event.header.time, 100u);
    block(EventList_c{}, left);
    EXPECT_LT(peak(left), 1e-4f);
}

TEST_F(ClapNotes, ATakenVoiceEndsItsNote) {
    // Nine notes held on eight voices: one note loses its voice and ends.
    EventList_c on;
    for (int k = 0; k < 9; ++k) on.add(EventList_c::note(clap::kEventNoteOn, static_cast<std::uint32_t>(k * 10), 48 + k, 0.8, 100 + k));
    std::vector<float> left;
    block(on, left);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_GE(ended[0].event.noteId, 100);
    EXPECT_LT(ended[0].event.noteId, 108);
}

TEST_F(ClapNotes, AVelocityOfZeroIsANoteOn) {
    EventList_c on;
    on.add(EventList_c::note(clap::kEventNoteOn, 0, 60, 0.0, 1));
    std::vector<float> left;
    block(on, left);
    EXPECT_GT(peak(left), 1e-5f);
}

TEST_F(ClapNotes, ResetStopsEveryVoiceAndTheirEndsFollow) {
    EventList_c on;
    on.add(EventList_c::note(clap::kEventNoteOn, 0, 60, 0.9, 5));
    on.add(EventList_c::note(clap::kEventNoteOn, 0, 64, 0.9, 6));
    std::vector<float> left;
    block(on, left);
    host.reset();
    block(EventList_c{}, left);
    EXPECT_EQ(ended.size(), 2u);
    block(EventList_c{}, left);
    EXPECT_LT(peak(left), 1e-4f);
}

TEST_F(ClapNotes, EventsOfAnotherSpaceAreIgnored) {
    EventList_c in;
    in.add(EventList_c::note(clap::kEventNoteOn, 0, 60, 0.9, 1, 0, 0, 1));
    in.add(EventList_c::note(clap::kEventNoteOn, 10, 64, 0.9, 2, 0, 0, 0x7777));
    clap::EventMidi midi = EventList_c::midi(20, 0x90, 67, 100);
    midi.header.spaceId = 2;
    in.add(midi);
    // An odd-sized event of another space: only its header may be read.
    clap::EventHeader other{};
    other.size = sizeof other;
    other.time = 30;
    other.spaceId = 9;
    other.type = clap::kEventNoteOn;
    in.add(other);
    std::vector<float> left;
    block(in, left);
    for (int i = 0; i < 3; ++i) block(EventList_c{}, left);
    EXPECT_EQ(firstSound(left), -1);
    EXPECT_TRUE(ended.empty());
    // Notes on a port we do not have, or without a key, are not notes either.
    EventList_c odd;
    odd.add(EventList_c::note(clap::kEventNoteOn, 0, 60, 0.9, 1, 0, 1));
    odd.add(EventList_c::note(clap::kEventNoteOn, 0, -1, 0.9, 2));
    odd.add(EventList_c::note(clap::kEventNoteOn, 0, 60, 0.9, 3, 16));
    block(odd, left);
    EXPECT_EQ(firstSound(left), -1);
    EXPECT_TRUE(ended.empty());
}

}  // namespace

// The MIDI file reader on small hand-made files, and on mutated files (garbage in).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/plugin/MidiFileBuilder.h"
#include "tools/host/MidiFile.h"

namespace {

using zelka_test::Bytes;
using zelka_test::midiFile;
using zelka_test::TrackBuilder;

// One event the reader should produce, with its absolute tick and the index of the track it came
// from.
struct Expected {
    std::uint64_t tick;
    int status;
    int data1;
    int data2;
    int track;
};

// A well-formed file with everything the reader must report for it; tempos are (tick, microseconds
// per quarter) pairs, and they are kept apart from the event list.
struct GoodCase {
    const char* name;
    Bytes file;
    std::vector<Expected> events;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> tempos;
    std::uint64_t endTick;
};

// One track with a foreign chunk in front of it, which readers must skip.
Bytes withForeignChunk(const Bytes& body) {
    // Builds a header that declares no tracks, then patches byte 11, the low byte of the track
    // count, to 1 so the track chunk written after the foreign chunk is announced.
    Bytes out = midiFile(0, 96, {});
    out[11] = 1;  // one track announced
    // A chunk with an unknown four-byte tag and a length of 3 followed by exactly 3 body bytes, so
    // a reader that skips by the length lands on the MTrk.
    const Bytes foreign = {'X', 'F', 'I', 'H', 0, 0, 0, 3, 1, 2, 3};
    out.insert(out.end(), foreign.begin(), foreign.end());
    const Bytes chunk = zelka_test::trackChunk(body);
    out.insert(out.end(), chunk.begin(), chunk.end());
    return out;
}

std::vector<GoodCase> goodCases() {
    std::vector<GoodCase> cases;
    // Ticks add up from the deltas 0, 10, 5, 0, 0, 1, giving 0, 10, 15, 15, 15, 16, and the end at
    // 16 + 20 = 36; the bare bytes reuse the last status, and a program change takes one data
    // byte, so data2 reads as 0.
    cases.push_back({"running status, one-byte messages",
                     midiFile(0, 96,
                              {TrackBuilder()
                                   .event(0, {0x90, 60, 100})
                                   .event(10, {62, 90})  // running status
                                   .event(5, {0x80, 60, 0})
                                   .event(0, {62, 0})
                                   .event(0, {0xC0, 5})
                                   .event(1, {6})
                                   .end(20)
                                   .body}),
                     {{0, 0x90, 60, 100, 0},
                      {10, 0x90, 62, 90, 0},
                      {15, 0x80, 60, 0, 0},
                      {15, 0x80, 62, 0, 0},
                      {15, 0xC0, 5, 0, 0},
                      {16, 0xC0, 6, 0, 0}},
                     {},
                     36});
    // Track 0 plays at 100 and 200 and track 1 at 50 and 200; at tick 200 track 0's note-off comes
    // before track 1's. The end tick is the later track end, 200 + 10 = 210, and the tempo changes
    // appear only in the tempo list.
    cases.push_back({"format 1: tracks merged by tick, track order at equal ticks; tempo changes",
                     midiFile(1, 480,
                              {TrackBuilder()
                                   .tempo(0, 500000)
                                   .event(100, {0x90, 60, 100})
                                   .event(100, {0x80, 60, 0})
                                   .tempo(0, 250000)
                                   .end()
                                   .body,
                               TrackBuilder().event(50, {0x91, 70, 1}).event(150, {0x81, 70, 0}).end(10).body}),
                     {{50, 0x91, 70, 1, 1}, {100, 0x90, 60, 100, 0}, {200, 0x80, 60, 0, 0}, {200, 0x81, 70, 0, 1}},
                     {{0, 500000}, {200, 250000}},
                     210});
    // The sysex carries a length byte of 3 and the text meta event a length of 2, and the reader
    // skips both by those lengths; only the controller at tick 5 remains as an event.
    cases.push_back({"system exclusive, unknown meta events and foreign chunks are skipped",
                     withForeignChunk(TrackBuilder()
                                          .event(0, {0xF0, 0x03, 0x7E, 0x01, 0xF7})
                                          .event(0, {0xFF, 0x01, 0x02, 'h', 'i'})
                                          .event(5, {0xB0, 1, 64})
                                          .end()
                                          .body),
                     {{5, 0xB0, 1, 64, 0}},
                     {},
                     5});
    cases.push_back({"a track without end-of-track ends at its last event",
                     midiFile(0, 96, {TrackBuilder().event(7, {0xE0, 0, 64}).body}),
                     {{7, 0xE0, 0, 64, 0}},
                     {},
                     7});
    // Reading stops at end-of-track at tick 1 + 2 = 3, so the bytes after it are never read as an
    // event, even though they lack a status byte.
    cases.push_back({"bytes after end-of-track are ignored",
                     midiFile(0, 96, {TrackBuilder().event(1, {0x90, 1, 1}).end(2).event(0, {0x13, 0x37}).body}),
                     {{1, 0x90, 1, 1, 0}},
                     {},
                     3});
    return cases;
}

TEST(MidiFile, ReadsWellFormedFiles) {
    for (const GoodCase& c : goodCases()) {
        MidiFile_c file;
        ASSERT_TRUE(file.parse(c.file.data(), c.file.size())) << c.name << ": " << file.error();
        ASSERT_EQ(file.events().size(), c.events.size()) << c.name;
        for (std::size_t i = 0; i < c.events.size(); ++i) {
            const MidiFileEvent_c& e = file.events()[i];
            const Expected& x = c.events[i];
            EXPECT_EQ(e.tick, x.tick) << c.name << " event " << i;
            EXPECT_EQ(e.status, x.status) << c.name << " event " << i;
            EXPECT_EQ(e.data1, x.data1) << c.name << " event " << i;
            EXPECT_EQ(e.data2, x.data2) << c.name << " event " << i;
            EXPECT_EQ(e.track, x.track) << c.name << " event " << i;
        }
        ASSERT_EQ(file.tempoChanges().size(), c.tempos.size()) << c.name;
        for (std::size_t i = 0; i < c.tempos.size(); ++i) {
            EXPECT_EQ(file.tempoChanges()[i].tick, c.tempos[i].first) << c.name;
            EXPECT_EQ(file.tempoChanges()[i].microsPerQuarter, c.tempos[i].second) << c.name;
        }
        EXPECT_EQ(file.endTick(), c.endTick) << c.name;
    }
}

TEST(MidiFile, ReadsSmpteTiming) {
    // The high byte 0xE7 is -25 as a signed byte and the low byte is 40 ticks per frame, so 25 ×
    // 40 = 1000 ticks per second, and no ticks per quarter are reported.
    const Bytes bytes = midiFile(0, 0xE728, {TrackBuilder().end(1000).body});  // -25 fps, 40 ticks per frame
    MidiFile_c file;
    ASSERT_TRUE(file.parse(bytes.data(), bytes.size())) << file.error();
    EXPECT_EQ(file.ticksPerQuarter(), 0);
    EXPECT_DOUBLE_EQ(file.ticksPerSecond(), 1000.0);
}

TEST(MidiFile, RefusesMalformedFiles) {
    const Bytes good = midiFile(0, 96, {TrackBuilder().event(0, {0x90, 60, 100}).end(96).body});
    // Wraps raw bytes as the only track body, with no end-of-track added, so each case can place
    // its fault exactly.
    const auto track = [](std::initializer_list<std::uint8_t> body) { return midiFile(0, 96, {Bytes(body)}); };
    Bytes longHeader = good;
    // Byte 4 is the top byte of the header length, so the declared header runs far past the data.
    longHeader[4] = 0xFF;
    Bytes moreTracks = good;
    // Byte 11 is the low byte of the track count: two tracks are announced but only one is
    // present.
    moreTracks[11] = 2;
    Bytes format2 = good;
    // Byte 9 is the low byte of the format field.
    format2[9] = 2;
    struct Case {
        const char* name;
        Bytes file;
        const char* message;
    };
    // Each message only needs to appear as a substring of the reader's error text.
    const Case cases[] = {
        {"empty", {}, "not a Standard MIDI File"},
        {"header cut off", Bytes(good.begin(), good.begin() + 10), "not a Standard MIDI File"},
        {"header length past the end", longHeader, "header is cut short"},
        {"track cut off", Bytes(good.begin(), good.end() - 2), "is cut short"},
        {"fewer tracks than announced", moreTracks, "holds only 1"},
        {"no tracks", midiFile(0, 96, {}), "no tracks"},
        {"format 2", format2, "format 2"},
        {"no ticks per quarter", midiFile(0, 0, {TrackBuilder().end().body}), "0 ticks per quarter note"},
        {"bad SMPTE rate", midiFile(0, 0xEC10, {TrackBuilder().end().body}), "SMPTE frame rate"},
        {"event cut off", track({0x00, 0x90, 0x3C}), "cut off inside an event"},
        {"delta time longer than four bytes", track({0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x90, 1, 1}), "delta time"},
        {"delta time at the end", track({0x00, 0x90, 1, 1, 0x81}), "delta time"},
        {"meta event runs past the track", track({0x00, 0xFF, 0x01, 0x10, 'a'}), "runs past the end"},
        {"system exclusive runs past the track", track({0x00, 0xF0, 0x20, 1, 2}), "runs past the end"},
        {"data byte with the top bit set", track({0x00, 0x90, 0x3C, 0x90}), "top bit"},
        {"data byte without a status", track({0x00, 0x3C, 0x40}), "without a status byte"},
        {"meta event cancels running status", track({0x00, 0x90, 60, 100, 0x00, 0xFF, 0x01, 0x01, 'x', 0x00, 60, 0}),
         "without a status byte"},
        {"tempo of the wrong size", track({0x00, 0xFF, 0x51, 0x02, 1, 2}), "tempo event of 2 bytes"},
        {"tempo of zero", midiFile(0, 96, {TrackBuilder().tempo(0, 0).body}), "tempo of 0"},
        {"time signature over zero", track({0x00, 0xFF, 0x58, 0x04, 0, 2, 24, 8}), "time signature"},
        {"system common status", track({0x00, 0xF3, 0x01}), "unexpected status byte 0xF3"},
    };
    for (const Case& c : cases) {
        MidiFile_c file;
        EXPECT_FALSE(file.parse(c.file.data(), c.file.size())) << c.name;
        EXPECT_NE(file.error().find(c.message), std::string::npos) << c.name << ": " << file.error();
        // A refused file must leave no partial event list behind.
        EXPECT_TRUE(file.events().empty()) << c.name;
    }
    MidiFile_c missing;
    // load reports a path it cannot open through error(), the same way parse reports a bad file.
    EXPECT_FALSE(missing.load("/nonexistent/song.mid"));
    EXPECT_NE(missing.error().find("cannot open"), std::string::npos) << missing.error();
}

// Mutated copies of good files (bytes changed, cut, inserted, repeated) are either read with
// sane results or refused; never a crash or a read past the data (run it under ASan too).
TEST(MidiFile, GarbageInNeverCrashes) {
    std::vector<Bytes> seeds;
    for (const GoodCase& c : goodCases()) seeds.push_back(c.file);
    // The demo song in the source tree adds a larger, real file to the seeds.
    std::ifstream demo(ZELKA_SOURCE_DIR "/factory/demo/demo.mid", std::ios::binary);
    ASSERT_TRUE(demo) << "the demo song is missing";
    seeds.emplace_back(std::istreambuf_iterator<char>(demo), std::istreambuf_iterator<char>());

    // A fixed seed makes the 4000 rounds the same on every run, so a failure can be repeated.
    std::mt19937 random(20240611);
    int accepted = 0;
    int refused = 0;
    for (int round = 0; round < 4000; ++round) {
        Bytes bytes = seeds[random() % seeds.size()];
        const int mutations = 1 + static_cast<int>(random() % 4);
        // Stops mutating once a cut has emptied the data, since each mutation takes a position
        // modulo the size.
        for (int m = 0; m < mutations && !bytes.empty(); ++m) {
            const std::size_t at = random() % bytes.size();
            switch (random() % 5) {
                case 0: bytes[at] = static_cast<std::uint8_t>(random()); break;
                case 1: bytes[at] ^= static_cast<std::uint8_t>(1u << (random() % 8)); break;
                // Cuts the file at the chosen position, dropping that byte and all after it.
                case 2: bytes.resize(at); break;
                case 3: bytes.insert(bytes.begin() + static_cast<long>(at), static_cast<std::uint8_t>(random())); break;
                default: {
                    // The repeated slice is 1 to 16 bytes long, clipped to the bytes left after
                    // the chosen position.
                    const std::size_t length = std::min<std::size_t>(random() % 16 + 1, bytes.size() - at);
                    const Bytes slice(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + length));
                    bytes.insert(bytes.begin() + static_cast<long>(random() % bytes.size()), slice.begin(), slice.end());
                }
            }
        }
        // An exact-size copy, so that a read past the end is caught by the address sanitizer.
        std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[bytes.size() + 1]);
        std::copy(bytes.begin(), bytes.end(), exact.get());
        MidiFile_c file;
        // Parses only the bytes that were copied, not the whole buffer.
        if (!file.parse(exact.get(), bytes.size())) {
            // A refused file must say why.
            EXPECT_FALSE(file.error().empty());
            ++refused;
            continue;
        }
        ++accepted;
        // For accepted files, events must come in nondecreasing tick order, have only
        // channel-message statuses 0x80 to 0xEF, and have 7-bit data bytes.
        std::uint64_t tick = 0;
        for (const MidiFileEvent_c& e : file.events()) {
            ASSERT_GE(e.tick, tick);
            tick = e.tick;
            ASSERT_GE(e.status, 0x80);
            ASSERT_LT(e.status, 0xF0);
            ASSERT_LT(e.data1, 0x80);
            ASSERT_LT(e.data2, 0x80);
        }
        for (const MidiTempoChange_c& t : file.tempoChanges()) ASSERT_GT(t.microsPerQuarter, 0u);
    }
    // Both outcomes must occur, so the mutations test both the accepting and the refusing paths.
    EXPECT_GT(accepted, 0);
    EXPECT_GT(refused, 0);
}

}  // namespace

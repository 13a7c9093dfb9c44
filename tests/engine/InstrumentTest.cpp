/*
 * Exercises Instrument_c through SynthRig and the logging instrument. Blocks are checked through
 * the chunk log: events run in order of offset and then arrival, chunks stop at events and clock
 * ticks and never exceed 256 samples, a full event list folds controller values instead of
 * dropping releases, and a held render lock or a silent instrument skips rendering. Controller
 * tests trace MIDI values to bend, pan, volume, smoothed steps, the RPN 0 bend range and pressure,
 * and further tests cover transposition, the sustain pedal, tempo-locked phases and per-chunk
 * output buffer positions.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <thread>

#include "InstrumentFixture.h"
#include "framework/DenormalPattern.h"
#include "framework/InBuffer2.h"

namespace {

// rfind from position 0 is a prefix test, so only lines beginning with "event" are kept.
std::vector<std::string> eventsOnly(const std::vector<std::string>& log) {
    std::vector<std::string> out;
    for (const std::string& line : log) {
        if (line.rfind("event", 0) == 0) out.push_back(line);
    }
    return out;
}

// 1400/44100 is about 0.0317. The smoothing tests expect each 64-sample step to close that
// fraction of the gap to the target, so after s steps from 0 toward 1 the value is 1 - (1 -
// kK44)^s.
constexpr float kK44 = 1400.0f / 44100.0f;  // controller smoothing coefficient at 44.1 kHz

}  // namespace

// ---- Event list and chunking.

TEST(InstrumentChunks, EventAtOffset300SplitsTheBlockExactlyThere) {
    SynthRig rig;
    rig.midi(300, 0xB0, 2, 77);
    rig.instrument.processBlock(512);
    // The event at 300 cuts the block into 256 (the largest chunk), then 44 to reach 300, then the
    // event, then the remaining 212; 256 + 44 + 212 = 512.
    const std::vector<std::string> expected = {"chunk 256", "chunk 44", "event 77 at 300", "chunk 212"};
    EXPECT_EQ(rig.instrument.log, expected);
    EXPECT_EQ(rig.instrument.getBlockPosition(), 512);
    EXPECT_EQ(rig.instrument.getEventCount(), 0);
}

TEST(InstrumentChunks, EventsAreHandledByOffsetThenArrival) {
    struct Case {
        std::vector<int> offsets;  // in arrival order; event i carries value i + 1
        std::vector<std::string> handled;
    };
    // Event i carries value i + 1. In the third case, 0 (event 2) and 10 (event 4) come first, and
    // the two events at 300 keep their arrival order, 1 then 3.
    const Case cases[] = {
        {{100, 20}, {"event 2 at 20", "event 1 at 100"}},
        {{50, 50, 50}, {"event 1 at 50", "event 2 at 50", "event 3 at 50"}},
        {{300, 0, 300, 10}, {"event 2 at 0", "event 4 at 10", "event 1 at 300", "event 3 at 300"}},
        // Offsets past the block are handled after its last sample; none outlives the block.
        {{900, 511}, {"event 2 at 511", "event 1 at 512"}},
        // A negative offset counts as 0.
        {{5, -3}, {"event 2 at 0", "event 1 at 5"}},
    };
    for (const Case& c : cases) {
        SynthRig rig;
        for (std::size_t i = 0; i < c.offsets.size(); ++i) rig.midi(c.offsets[i], 0xB0, 2, static_cast<int>(i) + 1);
        rig.instrument.processBlock(512);
        EXPECT_EQ(eventsOnly(rig.instrument.log), c.handled) << "first offset " << c.offsets[0];
        EXPECT_EQ(rig.instrument.getBlockPosition(), 512);
    }
}

TEST(InstrumentChunks, TwoEventsRenderTheStretchesBetweenThem) {
    SynthRig rig;
    rig.midi(100, 0xB0, 2, 1);
    rig.midi(20, 0xB0, 2, 2);
    rig.instrument.processBlock(512);
    // The first 20 samples run up to the first event, then 80 run from 20 to 100, and the 412
    // samples left over are split as 256 + 156 by the chunk limit.
    const std::vector<std::string> expected = {"chunk 20", "event 2 at 20", "chunk 80", "event 1 at 100", "chunk 256",
                                               "chunk 156"};
    EXPECT_EQ(rig.instrument.log, expected);
}

// A full event list folds repeated controller values into the newest waiting one and never loses a
// message that releases something; only messages that must not be lost are kept at any price.
TEST(InstrumentChunks, AFullListFoldsControllersAndKeepsReleases) {
    struct Case {
        const char* name;
        std::uint8_t status, data1, data2;  // the message sent into the full list, at offset 500
        const char* handled;                 // what the log must show for it
    };
    const Case cases[] = {
        {"note-off", 0x80, 60, 99, "event 99 at 500"},
        {"note-on with velocity 0", 0x90, 60, 0, "event 0 at 500"},
        {"sustain release", 0xB0, 64, 0, "event 0 at 500"},
        {"all notes off", 0xB0, 123, 0, "event 0 at 500"},
    };
    for (const Case& c : cases) {
        SynthRig rig;
        // A sweep of one controller fills the list; values 1..127 over and over.
        for (int i = 0; i < Instrument_c::kMaxEvents; ++i) rig.midi(i / 10, 0xB0, 2, 1 + i % 127);
        ASSERT_EQ(rig.instrument.getEventCount(), Instrument_c::kMaxEvents);
        // The list is already full here. The count staying at kMaxEvents shows the release is kept
        // by folding, not by growing the list.
        rig.midi(500, c.status, c.data1, c.data2);
        // More of the sweep: folded into the newest waiting value of controller 2.
        rig.midi(505, 0xB0, 2, 126);
        rig.midi(506, 0xB0, 2, 125);
        EXPECT_EQ(rig.instrument.getEventCount(), Instrument_c::kMaxEvents) << c.name;
        rig.instrument.processBlock(1024);
        const std::vector<std::string> events = eventsOnly(rig.instrument.log);
        EXPECT_NE(std::find(events.begin(), events.end(), c.handled), events.end()) << c.name;
        // The sweep's last value arrives, at the place of the newest value that was waiting (409).
        EXPECT_NE(std::find(events.begin(), events.end(), "event 125 at 409"), events.end()) << c.name;
        EXPECT_EQ(rig.instrument.getEventCount(), 0);
    }
}

// A full list where no waiting value is superseded by a later one of the same key: a release takes
// the place of the oldest foldable message (the first pressure value), and nothing else goes.
TEST(InstrumentChunks, AReleaseInAFullListOfDistinctValuesTakesTheOldestOnesPlace) {
    SynthRig rig;
    const int pressures = Instrument_c::kMaxEvents / 2;
    // Status 0xA0 | (i / 128) and key i % 128 give every message its own channel and key, so none
    // supersedes another. Only the first carries value 7, so its loss can be seen.
    for (int i = 0; i < pressures; ++i) rig.midi(1, 0xA0 | (i / 128), i % 128, i == 0 ? 7 : 5);
    for (int i = pressures; i < Instrument_c::kMaxEvents; ++i) rig.midi(2, 0x90, 60, 100);
    ASSERT_EQ(rig.instrument.getEventCount(), Instrument_c::kMaxEvents);
    rig.midi(500, 0x80, 60, 99);
    EXPECT_EQ(rig.instrument.getEventCount(), Instrument_c::kMaxEvents);
    rig.instrument.processBlock(1024);
    const std::vector<std::string> events = eventsOnly(rig.instrument.log);
    EXPECT_NE(std::find(events.begin(), events.end(), "event 99 at 500"), events.end());
    // Only the oldest pressure, the one with value 7, is gone, and the count check shows every
    // other pressure survived.
    EXPECT_EQ(std::find(events.begin(), events.end(), "event 7 at 1"), events.end());
    EXPECT_EQ(std::count(events.begin(), events.end(), "event 5 at 1"), pressures - 1);
}

// A host block longer than one render is rendered in parts: the events after a part wait for the next
// one and are handled at their exact place in the whole block.
TEST(InstrumentChunks, PartsOfALongBlockKeepTheLaterEventsForTheNextPart) {
    SynthRig rig;
    rig.midi(100, 0xB0, 2, 1);
    rig.midi(700, 0xB0, 2, 2);
    rig.midi(1500, 0xB0, 2, 3);
    // A part that is not the last handles the events inside its 512 samples and shifts the rest
    // back by 512: 700 becomes 188 and 1500 becomes 988.
    rig.instrument.processBlockPart(512, false);
    EXPECT_EQ(eventsOnly(rig.instrument.log), std::vector<std::string>{"event 1 at 100"});
    ASSERT_EQ(rig.instrument.getEventCount(), 2);
    EXPECT_EQ(rig.instrument.getEvent(0).offset, 188);
    // The second part handles 188 and shifts 988 to 476. The final part is only 300 long, so with
    // true it handles that event at its end, 300.
    rig.instrument.processBlockPart(512, false);
    rig.instrument.processBlockPart(300, true);  // the last part handles everything left
    const std::vector<std::string> expected = {"event 1 at 100", "event 2 at 188", "event 3 at 300"};
    EXPECT_EQ(eventsOnly(rig.instrument.log), expected);
    EXPECT_EQ(rig.instrument.getEventCount(), 0);
}

TEST(InstrumentChunks, SilentInstrumentSkipsBlocksUntilANoteStarts) {
    SynthRig rig;
    rig.instrument.processBlock(512);  // no voice: the first chunk leaves it inactive
    EXPECT_FALSE(rig.instrument.isActive());
    rig.instrument.log.clear();
    // While inactive, processBlock renders no chunk at all, so the log stays empty.
    rig.instrument.processBlock(512);
    EXPECT_TRUE(rig.instrument.log.empty());

    rig.now(0xE0, 0x7F, 0x7F);  // bend target +1 while silent
    rig.midi(100, 0x90, 60, 100);
    rig.instrument.processBlock(512);
    EXPECT_TRUE(rig.instrument.isActive());
    int rendered = 0;
    for (const FakeTone_c& v : rig.voices) rendered += v.rendered;
    // 512 - 100 = 412: only the voice for note 60 renders, and only from its event to the block
    // end.
    EXPECT_EQ(rendered, 412);  // from the event on
    // The controllers started at their targets instead of gliding up from 0.
    EXPECT_NEAR(rig.instrument.getBend(), 1.0f, 1e-4f);
}

TEST(InstrumentChunks, SixteenthClockAt120BpmEndsChunksOnTheTicks) {
    SynthRig rig;
    rig.instrument.setTempo(121.0f);
    rig.instrument.setTempo(120.0f);
    // 44100 samples × 60 s / 120 beats / 4 sixteenths per beat = 5512.5 samples.
    ASSERT_DOUBLE_EQ(rig.instrument.getTickLength(), 5512.5);  // a sixteenth at 120 bpm, 44.1 kHz
    rig.now(0x90, 60, 100);  // a held voice keeps the instrument rendering
    // One second in blocks of 512: 86 full blocks make 44032 samples, and a last block takes the
    // remaining 68.
    for (int done = 0; done < 44100; done += 512) rig.instrument.processBlock(done + 512 <= 44100 ? 512 : 44100 - done);
    // Ticks are due at k × 5512.5 - 2: the eighth, at 44098, fits in 44100 samples, while the
    // ninth, at 49610.5, does not.
    ASSERT_EQ(rig.instrument.ticks.size(), 8u);
    for (std::size_t k = 0; k < rig.instrument.ticks.size(); ++k) {
        const double due = (k + 1) * 5512.5 - 2.0;  // the clock starts at position 2
        EXPECT_GE(rig.instrument.ticks[k], due) << k;
        EXPECT_LT(rig.instrument.ticks[k], due + 1.0) << k;
    }
    // Chunks never cross a tick and never exceed 256 samples.
    long position = 0;
    std::size_t nextTick = 0;
    for (const std::string& line : rig.instrument.log) {
        if (line.rfind("chunk ", 0) != 0) continue;
        const long n = std::stol(line.substr(6));
        EXPECT_LE(n, 256);
        // Only a chunk that starts before the next tick is checked. It must end on or before that
        // tick, so every tick falls on a chunk boundary.
        if (nextTick < rig.instrument.ticks.size() && position < rig.instrument.ticks[nextTick]) {
            EXPECT_LE(position + n, rig.instrument.ticks[nextTick]);
        }
        position += n;
        // Landing exactly on a tick moves on to the next one, and the final check requires every
        // tick to have been met this way.
        if (nextTick < rig.instrument.ticks.size() && position == rig.instrument.ticks[nextTick]) ++nextTick;
    }
    EXPECT_EQ(nextTick, rig.instrument.ticks.size());
}

TEST(InstrumentChunks, TickScaleIsClampedAndScalesTheTick) {
    SynthRig rig;
    rig.instrument.setTickScale(100.0);
    EXPECT_DOUBLE_EQ(rig.instrument.getTickScale(), 16.01);
    rig.instrument.setTickScale(0.0);
    EXPECT_DOUBLE_EQ(rig.instrument.getTickScale(), 0.0833);
    rig.instrument.setTickScale(2.0);
    // 11025 = 2 × 5512.5, the sixteenth at 120 bpm, so the scale multiplies the tick length.
    EXPECT_DOUBLE_EQ(rig.instrument.getTickLength(), 11025.0);
}

// A program being applied holds the render lock: the audio thread neither waits nor spins; the
// stretch stays silent and the block still completes.
TEST(InstrumentChunks, RenderLockHeldElsewhereSkipsTheChunksInsteadOfWaiting) {
    SynthRig rig;
    rig.now(0x90, 60, 100);
    std::atomic<int> stage{0};
    // The loader holds the render lock from stage 1 until the main thread sets stage 2, so the
    // whole processBlock below runs while the lock is held.
    std::thread loader([&] {
        rig.instrument.getRenderLock().enter();
        stage = 1;
        while (stage.load() != 2) std::this_thread::yield();
        rig.instrument.getRenderLock().leave();
    });
    while (stage.load() != 1) std::this_thread::yield();
    rig.midi(100, 0x90, 62, 100);
    rig.instrument.processBlock(512);
    EXPECT_EQ(rig.instrument.getBlockPosition(), 512);
    // Only rendering is skipped: the note-on at 100 still claims a slot.
    EXPECT_EQ(rig.stateOf(62), PolyNoteTable_c::kHeld);  // the event was still handled
    int rendered = 0;
    for (const FakeTone_c& v : rig.voices) rendered += v.rendered;
    EXPECT_EQ(rendered, 0);
    stage = 2;
    loader.join();
    rig.instrument.processBlock(512);
    rendered = 0;
    for (const FakeTone_c& v : rig.voices) rendered += v.rendered;
    // With the lock free again, both held notes, 60 and 62, render the full 512 samples each.
    EXPECT_EQ(rendered, 2 * 512);
}

TEST(InstrumentChunks, SpareLockHeldElsewhereDoesNotStopRendering) {
    SynthRig rig;
    rig.now(0x90, 60, 100);
    std::atomic<int> stage{0};
    std::thread editor([&] {
        rig.instrument.getSpareLock().enter();
        stage = 1;
        while (stage.load() != 2) std::this_thread::yield();
        rig.instrument.getSpareLock().leave();
    });
    while (stage.load() != 1) std::this_thread::yield();
    rig.instrument.processBlock(300);
    int rendered = 0;
    for (const FakeTone_c& v : rig.voices) rendered += v.rendered;
    EXPECT_EQ(rendered, 300);
    stage = 2;
    editor.join();
}

TEST(InstrumentChunks, FinishedVoiceIsFreed) {
    SynthRig rig;
    rig.now(0x90, 60, 100);
    ASSERT_EQ(rig.instrument.getVoiceCount(), 1);
    // Every voice is set to report finished, so whichever voice plays note 60 ends after its first
    // render in the 64-sample block.
    for (FakeTone_c& v : rig.voices) v.finishNext = true;
    rig.instrument.processBlock(64);
    EXPECT_EQ(rig.instrument.getVoiceCount(), 0);
    EXPECT_EQ(rig.stateOf(60), PolyNoteTable_c::kFree);
}

TEST(InstrumentChunks, DisablingEventsDropsThemAndStopsTheVoices) {
    SynthRig rig;
    rig.now(0x90, 60, 100);
    rig.midi(10, 0x90, 62, 100);
    rig.instrument.setEventsEnabled(false);
    // Disabling empties the queue, which drops the note-on at 10, and frees the sounding note 60.
    EXPECT_EQ(rig.instrument.getEventCount(), 0);
    EXPECT_EQ(rig.stateOf(60), PolyNoteTable_c::kFree);
    // While events are disabled, queued messages are refused outright.
    rig.midi(10, 0x90, 64, 100);
    EXPECT_EQ(rig.instrument.getEventCount(), 0);
    rig.instrument.setEventsEnabled(true);
    rig.midi(10, 0x90, 64, 100);
    EXPECT_EQ(rig.instrument.getEventCount(), 1);
}

// ---- Controllers.

TEST(InstrumentControllers, PitchBendValues) {
    struct Case {
        int lsb, msb;
        float bend;
    };
    // The 14-bit value msb × 128 + lsb is measured from the centre, 8192. It is divided by 8192
    // below the centre and by 8191 above it: 0x2001 gives 1/8191 ≈ 0.000122085, 0x1000 gives
    // -4096/8192 = -0.5, and 0x3FFF gives exactly 1.
    const Case cases[] = {
        {0x7F, 0x7F, 1.0f}, {0x00, 0x40, 0.0f}, {0x00, 0x00, -1.0f}, {0x7F, 0x3F, 8191.0f / 8192.0f - 1.0f},
        {0x01, 0x40, 0.00012208521548f}, {0x00, 0x20, -0.5f},
    };
    for (const Case& c : cases) {
        SynthRig rig;
        rig.now(0xE0, c.lsb, c.msb);
        EXPECT_NEAR(rig.instrument.getTarget(Instrument_c::kBend), c.bend, 1e-6f) << c.lsb << " " << c.msb;
    }
}

TEST(InstrumentControllers, ControlChangesSetTheirValues) {
    struct Case {
        int number, value;
        float (*read)(const Instrument_c&);
        float expected;
    };
    auto pan = [](const Instrument_c& i) { return i.getPan(); };
    auto volume = [](const Instrument_c& i) { return i.getVolumeOffset(); };
    auto mod = [](const Instrument_c& i) { return i.getTarget(Instrument_c::kMod); };
    auto breath = [](const Instrument_c& i) { return i.getTarget(Instrument_c::kBreath); };
    auto foot = [](const Instrument_c& i) { return i.getTarget(Instrument_c::kFoot); };
    auto expression = [](const Instrument_c& i) { return i.getTarget(Instrument_c::kExpression); };
    auto general1 = [](const Instrument_c& i) { return i.getGeneral(0); };
    auto general4 = [](const Instrument_c& i) { return i.getGeneral(3); };
    // Pan and the general controllers map 0..127 onto -1..1, with 64 at exactly 0. Volume becomes
    // an offset, 0 at 127 and -1 at 0. Controllers 16..19 are read through getGeneral(0..3).
    const Case cases[] = {
        {10, 64, pan, 0.0f},       {10, 127, pan, 1.0f},        {10, 0, pan, -1.0f},
        {7, 127, volume, 0.0f},    {7, 0, volume, -1.0f},       {1, 127, mod, 1.0f},
        {2, 127, breath, 1.0f},    {4, 127, foot, 1.0f},        {11, 0, expression, 0.0f},
        {16, 127, general1, 1.0f}, {19, 0, general4, -1.0f},
    };
    for (const Case& c : cases) {
        SynthRig rig;
        rig.now(0xB0, c.number, c.value);
        EXPECT_FLOAT_EQ(c.read(rig.instrument), c.expected) << "controller " << c.number << " = " << c.value;
    }
    SynthRig rig;
    EXPECT_EQ(rig.instrument.getPan(), 0.0f);
    rig.now(0xB0, 10, 64);
    EXPECT_EQ(rig.instrument.getPan(), 0.0f);  // exactly 0, not 2 x 64/127 - 1
    EXPECT_FLOAT_EQ(rig.instrument.getTarget(Instrument_c::kExpression), 1.0f);  // before any CC 11
}

TEST(InstrumentControllers, ModWheelSwitchedOffIsIgnoredAndZeroed) {
    SynthRig rig;
    rig.now(0xB0, 1, 127);
    // Switching the mod wheel off also clears its current target, and later CC 1 messages leave it
    // at 0.
    rig.instrument.setModWheelEnabled(false);
    EXPECT_EQ(rig.instrument.getTarget(Instrument_c::kMod), 0.0f);
    rig.now(0xB0, 1, 100);
    EXPECT_EQ(rig.instrument.getTarget(Instrument_c::kMod), 0.0f);
}

TEST(InstrumentControllers, SmoothingStepsPer64Samples) {
    SynthRig rig;
    rig.now(0xE0, 0x7F, 0x7F);  // bend target 1
    rig.now(0xB0, 1, 127);      // mod target 1
    rig.instrument.smoothControllers(256);
    ASSERT_EQ(rig.instrument.getStepCount(), 4);
    for (int s = 0; s < 4; ++s) {
        const float expected = 1.0f - std::pow(1.0f - kK44, static_cast<float>(s + 1));
        EXPECT_NEAR(rig.instrument.getControllerStep(Instrument_c::kBend, s), expected, 1e-6f) << s;
        EXPECT_NEAR(rig.instrument.getControllerStep(Instrument_c::kMod, s), expected, 1e-6f) << s;
    }
    EXPECT_EQ(rig.instrument.getBend(), 0.0f);  // voices move it
    // Each call hands the next step to the controller, so the first call moves the bend to kK44.
    rig.instrument.nextControllerStep();
    EXPECT_NEAR(rig.instrument.getBend(), kK44, 1e-6f);
    // Jumps straight to step 3, skipping the steps in between.
    rig.instrument.lastControllerStep();
    EXPECT_NEAR(rig.instrument.getBend(), 1.0f - std::pow(1.0f - kK44, 4.0f), 1e-6f);

    // 100 samples give 2 steps, so a partial 64-sample step counts as a whole one. Step 1 is the
    // sixth step since the start: 1 - (1 - kK44)^6.
    rig.instrument.smoothControllers(100);  // continues from the last step
    EXPECT_EQ(rig.instrument.getStepCount(), 2);
    EXPECT_NEAR(rig.instrument.getControllerStep(Instrument_c::kBend, 1), 1.0f - std::pow(1.0f - kK44, 6.0f), 1e-5f);
    // Handing out more steps than the chunk has keeps the last one.
    for (int i = 0; i < 5; ++i) rig.instrument.nextControllerStep();
    EXPECT_EQ(rig.instrument.getBend(), rig.instrument.getControllerStep(Instrument_c::kBend, 1));
}

TEST(InstrumentControllers, TinyValuesBecomeExactlyZero) {
    SynthRig rig;
    rig.now(0xE0, 0x00, 0x00);  // bend -1
    rig.now(0xB0, 11, 0);       // expression 0
    rig.instrument.smoothControllers(256);
    rig.instrument.lastControllerStep();
    rig.now(0xE0, 0x00, 0x40);  // back to centre
    // 1600 steps leave only a tiny remainder of each gap, and the exact-zero checks require it to
    // be flushed to 0.0 rather than left as a tiny float.
    for (int i = 0; i < 400; ++i) {
        rig.instrument.smoothControllers(256);
        rig.instrument.lastControllerStep();
    }
    EXPECT_EQ(rig.instrument.getBend(), 0.0f);
    EXPECT_EQ(rig.instrument.getExpression(), 0.0f);
}

TEST(InstrumentControllers, RpnZeroSetsTheBendRange) {
    SynthRig rig;
    SynGloIns_c& settings = rig.core.getSynGloIns();
    // The down range is set to 5 first, so that the link value -1 can be seen replacing it.
    settings.setValue(0, SynGloIns_c::kPitchBendDown, 5);
    // CC 101 and CC 100 both 0 select RPN 0; then data entry CC 6 = 12 sets the up range and links
    // the down range.
    rig.now(0xB0, 101, 0);
    rig.now(0xB0, 100, 0);
    rig.now(0xB0, 6, 12);
    EXPECT_EQ(settings.getValue(0, SynGloIns_c::kPitchBendUp), 12);
    EXPECT_EQ(settings.getValue(0, SynGloIns_c::kPitchBendDown), -1);  // "link"
}

TEST(InstrumentControllers, RpnSelectionNeedsBothControllersInARow) {
    struct Case {
        const char* name;
        std::vector<std::array<int, 3>> messages;
    };
    const Case cases[] = {
        {"other RPN", {{0xB0, 101, 0}, {0xB0, 100, 1}, {0xB0, 6, 12}}},
        {"note between", {{0xB0, 101, 0}, {0x90, 60, 100}, {0xB0, 100, 0}, {0xB0, 6, 12}}},
        {"null RPN", {{0xB0, 101, 127}, {0xB0, 100, 127}, {0xB0, 6, 12}}},
        {"no selection", {{0xB0, 6, 12}}},
    };
    for (const Case& c : cases) {
        SynthRig rig;
        for (const auto& m : c.messages) rig.now(m[0], m[1], m[2]);
        // Every case leaves the up range at the rig's 2: a different RPN, a note between the two
        // selects, the null RPN 127/127, or data entry with nothing selected.
        EXPECT_EQ(rig.core.getSynGloIns().getValue(0, SynGloIns_c::kPitchBendUp), 2) << c.name;
    }
}

TEST(InstrumentControllers, PressureReachesTheVoices) {
    SynthRig rig;
    rig.now(0x90, 60, 100);
    rig.now(0x90, 64, 100);
    // Slots map to voices by index, because the rig passes &voices[v] for slot v.
    const int v60 = rig.core.getNoteTable().findSounding(0, 60, 0);
    const int v64 = rig.core.getNoteTable().findSounding(0, 64, 0);
    ASSERT_GE(v60, 0);
    ASSERT_GE(v64, 0);
    rig.now(0xA0, 64, 127);
    EXPECT_FLOAT_EQ(rig.voices[v64].getPolyPressure(), 1.0f);
    EXPECT_FLOAT_EQ(rig.voices[v60].getPolyPressure(), 0.0f);
    rig.now(0xD0, 127, 0);
    EXPECT_FLOAT_EQ(rig.voices[v60].getPressure(), 1.0f);
    // Channel pressure 127 gives v60 a reading of 1; v64 reads 2, its poly pressure of 1 plus the
    // channel's 1.
    EXPECT_FLOAT_EQ(rig.voices[v64].getPressure(), 2.0f);
    rig.instrument.setAftertouchEnabled(false);
    // With aftertouch disabled, the channel pressure of 0 is ignored and the earlier 1 stays.
    rig.now(0xD0, 0, 0);
    EXPECT_FLOAT_EQ(rig.voices[v60].getChannelPressure(), 1.0f);
}

// ---- Notes, transposition and the sustain pedal.

TEST(InstrumentNotes, TranspositionFoldsIntoRange) {
    struct Case {
        int transpose, in, played;
    };
    // Results outside the note range move by whole octaves back into it: 100 + 24 = 124 comes down
    // to 112, 10 - 24 = -14 goes up two octaves to 10, and 115 + 12 = 127 returns to 115.
    const Case cases[] = {{12, 115, 115}, {-12, 5, 5}, {0, 60, 60}, {2, 60, 62}, {24, 100, 112}, {-24, 10, 10}};
    for (const Case& c : cases) {
        SynthRig rig;
        rig.instrument.setTranspose(c.transpose);
        rig.now(0x90, c.in, 100);
        EXPECT_EQ(rig.stateOf(c.played), PolyNoteTable_c::kHeld) << c.transpose << " " << c.in;
        rig.now(0x80, c.in, 0);
        EXPECT_EQ(rig.stateOf(c.played), PolyNoteTable_c::kReleased) << c.transpose << " " << c.in;
    }
}

TEST(InstrumentNotes, NotePolarityAlternates) {
    SynthRig rig;
    // Starts at -1 and flips with every note-on.
    EXPECT_EQ(rig.instrument.getNotePolarity(), -1.0f);
    rig.now(0x90, 60, 100);
    EXPECT_EQ(rig.instrument.getNotePolarity(), 1.0f);
    rig.now(0x90, 62, 100);
    EXPECT_EQ(rig.instrument.getNotePolarity(), -1.0f);
}

TEST(InstrumentSustain, PedalThresholdIs32) {
    SynthRig rig;
    // Values of 32 and above hold the pedal; 31 lets it go.
    rig.now(0xB0, 64, 32);
    EXPECT_TRUE(rig.instrument.getSustain(0));
    rig.now(0xB0, 64, 31);
    EXPECT_FALSE(rig.instrument.getSustain(0));
}

TEST(InstrumentSustain, NoteOffIsHeldUntilThePedalGoesUp) {
    SynthRig rig;
    rig.now(0xB0, 64, 127);
    rig.now(0x90, 60, 100);
    rig.now(0x80, 60, 0);
    EXPECT_EQ(rig.stateOf(60), PolyNoteTable_c::kHeld);
    EXPECT_EQ(rig.instrument.getSustainedCount(), 1);
    rig.now(0xB1, 64, 0);  // another channel's pedal does not release it
    EXPECT_EQ(rig.stateOf(60), PolyNoteTable_c::kHeld);
    rig.now(0xB0, 64, 0);
    EXPECT_EQ(rig.stateOf(60), PolyNoteTable_c::kReleased);
    EXPECT_EQ(rig.instrument.getSustainedCount(), 0);
}

TEST(InstrumentSustain, AtMostTwiceTheVoicesAreStored) {
    SynthRig rig;
    rig.now(0xB0, 64, 127);
    // Seventeen notes are each struck and released under the pedal. Sixteen note-offs, twice the
    // eight voices, are stored, and the seventeenth, note 56, is released at once.
    for (int n = 0; n < 17; ++n) {
        rig.now(0x90, 40 + n, 100);
        rig.now(0x80, 40 + n, 0);
    }
    EXPECT_EQ(rig.instrument.getSustainedCount(), 16);
    EXPECT_EQ(rig.stateOf(56), PolyNoteTable_c::kReleased);  // the 17th is released at once
    // Of the eight slots, note 56 takes one as released, leaving seven held.
    EXPECT_EQ(rig.core.getNoteTable().getHeldTotal(), 7);      // the stored ones keep sounding
}

TEST(InstrumentSustain, PedalSwitchedOffReleasesHeldNotes) {
    SynthRig rig;
    rig.now(0xB0, 64, 127);
    rig.now(0x90, 60, 100);
    rig.now(0x80, 60, 0);
    // Switching the pedal off releases the stored note-off and clears the pedal state.
    rig.instrument.setSustainEnabled(false);
    EXPECT_EQ(rig.stateOf(60), PolyNoteTable_c::kReleased);
    EXPECT_FALSE(rig.instrument.getSustain(0));
    rig.now(0xB0, 64, 127);  // ignored while switched off
    EXPECT_FALSE(rig.instrument.getSustain(0));
}

// Stored note-offs are released with the same transposition their notes were started with.
TEST(InstrumentSustain, TransposedNotesAreReleasedByThePedal) {
    SynthRig rig;
    rig.instrument.setTranspose(12);
    rig.now(0xB0, 64, 127);
    rig.now(0x90, 60, 100);
    rig.now(0x80, 60, 0);
    rig.now(0xB0, 64, 0);
    EXPECT_EQ(rig.stateOf(72), PolyNoteTable_c::kReleased);
}

// A key struck again under the pedal: letting the pedal go must not cut the key that is down.
TEST(InstrumentSustain, RestruckKeyStaysWhenThePedalGoesUp) {
    SynthRig rig;
    rig.now(0xB0, 64, 127);
    rig.now(0x90, 60, 100);
    const int first = rig.core.getNoteTable().findSounding(0, 60, 0);
    rig.now(0x80, 60, 0);
    // The restrike releases the earlier voice and drops its stored note-off, so the pedal has
    // nothing left to release.
    rig.now(0x90, 60, 90);
    EXPECT_EQ(rig.core.getNoteTable().getState(first), PolyNoteTable_c::kReleased);
    EXPECT_EQ(rig.instrument.getSustainedCount(), 0);
    rig.now(0xB0, 64, 0);
    int held = 0;
    for (int v = 0; v < 8; ++v) {
        if (rig.core.getNoteTable().getState(v) == PolyNoteTable_c::kHeld) ++held;
    }
    EXPECT_EQ(held, 1);
}

TEST(InstrumentSustain, AllNotesOffReleasesEverythingAndLiftsThePedal) {
    SynthRig rig;
    rig.now(0xB0, 64, 127);
    rig.now(0x90, 60, 100);
    rig.now(0x80, 60, 0);
    rig.now(0x90, 62, 100);
    // CC 123 releases both the pedal-held 60 and the key-held 62, and it clears the pedal.
    rig.now(0xB0, 123, 0);
    EXPECT_EQ(rig.stateOf(60), PolyNoteTable_c::kReleased);
    EXPECT_EQ(rig.stateOf(62), PolyNoteTable_c::kReleased);
    EXPECT_FALSE(rig.instrument.getSustain(0));
    EXPECT_EQ(rig.instrument.getSustainedCount(), 0);
}

// ---- Tempo-locked phases.

TEST(InstrumentSync, PhasesAdvanceAndWrap) {
    SynthRig rig;
    // At a rate of 0.001 per sample, 1500 samples reach 1.5, which wraps to 0.5.
    rig.instrument.setSyncRate(1, 0.001);
    EXPECT_TRUE(rig.instrument.isSyncActive());
    rig.instrument.advanceSyncPhases(1500);
    EXPECT_NEAR(rig.instrument.getSyncPhase(1), 0.5, 1e-12);
    rig.instrument.advanceSyncPhases(1000000);
    EXPECT_GE(rig.instrument.getSyncPhase(1), 0.0);
    EXPECT_LE(rig.instrument.getSyncPhase(1), 1.0);
    rig.instrument.setSyncRate(1, 0.0);
    EXPECT_FALSE(rig.instrument.isSyncActive());
    rig.instrument.setSyncRate(7, 1.0);  // ignored
    EXPECT_FALSE(rig.instrument.isSyncActive());
    rig.instrument.setSyncRate(0, 0.002);
    // resume resets the phases: phase 1 reads 0 even though only phase 0 has a rate.
    rig.instrument.resume();
    EXPECT_EQ(rig.instrument.getSyncPhase(1), 0.0);
}

TEST(InstrumentSync, RunsWhileTheInstrumentIsSilent) {
    SynthRig rig;
    rig.instrument.setSyncRate(0, 0.0001);
    rig.instrument.processBlock(256);  // goes inactive after this chunk
    ASSERT_FALSE(rig.instrument.isActive());
    rig.instrument.renderChunk(256);
    // Both chunks advance the phase, the inactive one included: 512 × 0.0001 = 0.0512.
    EXPECT_NEAR(rig.instrument.getSyncPhase(0), 512 * 0.0001, 1e-9);
}

// ---- Buffers.

namespace {

class BufferInstrument_c : public LoggingInstrument_c {
public:
    InBuffer2_c* getOutputBuffer(int j) override { return j == 0 ? output : nullptr; }
    void renderChunk(int samples) override {
        // Records the output position at the start of each chunk, before rendering.
        positions.push_back(output->getPosition());
        LoggingInstrument_c::renderChunk(samples);
        // Records the per-instrument buffer's block length after each chunk.
        lengths.push_back(perInstrument->getBlockLength());
    }
    void processInstrument(int) override { active = true; }  // an effect tail keeps it rendering
    InBuffer2_c* output = nullptr;
    InBuffer2_c* perInstrument = nullptr;
    std::vector<int> positions;
    std::vector<int> lengths;
};

}  // namespace

TEST(InstrumentBuffers, OutputFollowsTheChunksAndRewindsAfterTheBlock) {
    SynthCore_c core{SynthCoreConfig_c{}};
    core.registerSettingsGroups();
    BufferInstrument_c instrument;
    core.setInstrument(0, &instrument);
    instrument.setup(&core, 0, 8, false);
    InBuffer2_c out, eff, voiceBuffer;
    out.createExternal("OutBuf", 1024, 2, denormalPattern());
    eff.create("EffBuf0", 256, 1, denormalPattern(), false, true);
    voiceBuffer.create("FilBuf0", 256, 1, denormalPattern(), true, false);
    instrument.output = &out;
    instrument.perInstrument = &eff;
    // A buffer can be added only once; a repeat and null are both refused.
    EXPECT_TRUE(instrument.addPreparedBuffer(&eff));
    EXPECT_TRUE(instrument.addPreparedBuffer(&voiceBuffer));
    EXPECT_FALSE(instrument.addPreparedBuffer(&eff));
    EXPECT_FALSE(instrument.addPreparedBuffer(nullptr));

    const std::uint8_t cc[3] = {0xB0, 2, 5};
    instrument.queueMidi(300, cc);
    instrument.processBlock(512);
    // The chunks of 256, 44 and 212 around the event at 300 start at 0, 256 and 300, and the
    // per-instrument buffer's length follows each chunk.
    EXPECT_EQ(instrument.positions, (std::vector<int>{0, 256, 300}));
    EXPECT_EQ(instrument.lengths, (std::vector<int>{256, 44, 212}));
    EXPECT_EQ(out.getPosition(), 0);
}

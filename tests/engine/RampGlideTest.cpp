/*
 * Tests the glide modulator, which gives a note a pitch offset that ramps back to zero. A note-on
 * uses the stored source note to write a start offset into the output cell, plus a per-step
 * increment and a step count. The fixture's runToEnd then steps these cells as a voice would and
 * calls nextSegment to close the ramp. Offsets are in units where 48 semitones is 1.0, so an
 * octave is 0.25 and anything beyond four octaves clamps to ±1. The tests cover the parameter
 * layout, what each mode starts from, rate timing, keep-state, kill, and the clamping of source
 * indices.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "modules/RampGlide.h"

namespace {

// A glide with its own cells at 44.1 kHz (control rate 5512.5).
class GlideFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ParaSet_c* shared = nullptr;
        // The count bounds the index that setGlideSource accepts; the clamping test below shows
        // indices outside it being pulled in.
        glide.defineParameters(&shared, 4);
        glide.setSampleRate(44100.0f);
        // The glide writes into these three fixture fields. Without them a note-on does nothing,
        // as the last test shows.
        glide.connectOutput(&value, &increment, &counter);
    }
    void set(int index, int v) { glide.setValue(0, index, v); }
    // A negative source leaves the stored source note as it was.
    void play(int from, bool flag, int to, bool keep = false) {
        if (from >= 0) glide.setGlideSource(0, from, flag);
        glide.noteOn(0, Note_c(to, 100), keep, false);
    }
    // Runs the ramp to its end as the voice does; returns the steps taken.
    int runToEnd() {
        int n = 0;
        // The loop stops at 0 or at kNever, the counter value that means no ramp is running.
        while (counter >= 1 && counter != Modulator_c::kNever) {
            value += increment;
            --counter;
            ++n;
        }
        // After the last step, nextSegment leaves the increment at 0 and the counter at kNever.
        glide.nextSegment();
        return n;
    }

    RampGlide_c glide;
    float value = 0.0f;
    float increment = 0.0f;
    int counter = 0;
};

}  // namespace

TEST(RampGlide, ParametersAsStoredProgramsExpectThem) {
    RampGlide_c glide;
    ParaSet_c* shared = nullptr;
    glide.defineParameters(&shared, 1);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(glide.getModuleId(), 1297237808);
    EXPECT_EQ(shared->getCount(), 5);
    const char* names[5] = {"Version", "Glide Mode", "Bend", "Time", "Const"};
    const int defaults[5] = {200, 0, 0, 30, 0};
    for (int i = 0; i < 5; ++i) {
        char name[24];
        shared->getParameter(0, i)->getName(name, 24);
        EXPECT_STREQ(name, names[i]);
        EXPECT_EQ(shared->getParameter(0, i)->getValue(), defaults[i]) << names[i];
    }
    char text[32];
    shared->setValue(0, RampGlide_c::kGlideMode, 3);
    shared->getParameter(0, RampGlide_c::kGlideMode)->getDisplay(text, 32);
    EXPECT_STREQ(text, "Bend");
    shared->setValue(0, RampGlide_c::kConst, 1);
    shared->getParameter(0, RampGlide_c::kConst)->getDisplay(text, 32);
    EXPECT_STREQ(text, "Rate");
    // With no source set, the source note reads -1.
    EXPECT_EQ(glide.getSourceNote(0), -1);
}

TEST_F(GlideFixture, ModeOnGlidesAnOctaveInTheGivenTime) {
    set(RampGlide_c::kGlideMode, RampGlide_c::kModeOn);
    play(60, false, 72);
    EXPECT_NEAR(value, -0.25f, 1e-6f);  // one octave below
    EXPECT_EQ(counter, 165);           // trunc(0.03 x 5512.5 + 0.5)
    EXPECT_EQ(runToEnd(), 165);
    EXPECT_NEAR(value, 0.0f, 1e-6f);
    EXPECT_EQ(increment, 0.0f);
    EXPECT_EQ(counter, Modulator_c::kNever);
}

TEST_F(GlideFixture, ModesDecideTheStartOffset) {
    struct Case {
        int mode, bend;
        int from;
        bool flag;
        int to;
        float offset;
    } cases[] = {
        {RampGlide_c::kModeOff, 0, 60, true, 72, 0.0f},
        {RampGlide_c::kModeHeld, 0, 60, false, 72, 0.0f},   // flag clear: no glide
        {RampGlide_c::kModeHeld, 0, 60, true, 72, -0.25f},  // flag set: like On
        {RampGlide_c::kModeOn, 0, 72, false, 60, 0.25f},
        {RampGlide_c::kModeBend, 12, 60, false, 60, 0.25f},  // every note starts an octave high
        {RampGlide_c::kModeBend, -48, -1, false, 60, -1.0f},
        {RampGlide_c::kModeOn, 0, 10, false, 70, -1.0f},     // beyond 4 octaves: clamped
        {RampGlide_c::kModeOn, 0, 127, false, 0, 1.0f},
    };
    for (const Case& c : cases) {
        set(RampGlide_c::kGlideMode, c.mode);
        set(RampGlide_c::kBend, c.bend);
        // Every case runs on the same glide. Bend mode ignores the source and starts bend
        // semitones away, so 12 gives 0.25 and -48 gives -1.0. From 10 to 70 is 60 semitones, so
        // -1.25 clamps to -1.0; from 127 to 0 clamps to 1.0.
        play(c.from, c.flag, c.to);
        EXPECT_NEAR(value, c.offset, 1e-6f) << c.mode << " " << c.from << "->" << c.to;
        // Every case sets a ramp of at least one step, including the ones whose offset is 0.
        EXPECT_GE(counter, 1);
    }
}

TEST_F(GlideFixture, RateModeMakesTimeTheTimeForFourOctaves) {
    set(RampGlide_c::kGlideMode, RampGlide_c::kModeOn);
    set(RampGlide_c::kConst, RampGlide_c::kConstRate);
    set(RampGlide_c::kTime, 1200);
    // In rate mode the time covers 48 semitones. These 48 semitones take 1.2 s, which is 6615
    // steps; one octave is a quarter of that, 0.3 s, or 1654 steps.
    play(24, false, 72);  // 4 octaves: 1.2 s
    EXPECT_EQ(counter, static_cast<int>(1.2 * 5512.5 + 0.5));
    play(60, false, 72);  // 1 octave: 0.3 s
    EXPECT_EQ(counter, static_cast<int>(0.3 * 5512.5 + 0.5));
    // No effect in Bend mode.
    set(RampGlide_c::kGlideMode, RampGlide_c::kModeBend);
    set(RampGlide_c::kBend, 12);
    play(60, false, 72);
    // In Bend mode the full time is used, whatever the distance.
    EXPECT_EQ(counter, static_cast<int>(1.2 * 5512.5 + 0.5));
}

TEST_F(GlideFixture, KeepStateGlidesOnFromTheRunningOffset) {
    set(RampGlide_c::kGlideMode, RampGlide_c::kModeOn);
    set(RampGlide_c::kTime, 1000);
    play(60, false, 72);
    // A time of 1000 gives 5513 steps, so 2756 steps is about halfway and leaves the offset near
    // -0.125.
    for (int i = 0; i < 2756; ++i) {
        value += increment;
        --counter;
    }
    const float running = value;  // about -0.125
    // With keep-state the new jump, (72 - 76) / 48, is added to where the running ramp stands.
    play(72, false, 76, true);
    EXPECT_NEAR(value, running - 4.0f / 48.0f, 1e-5f);
    // Without keep-state the running offset is dropped.
    play(72, false, 76, false);
    EXPECT_NEAR(value, -4.0f / 48.0f, 1e-6f);
    // The source stays until it is replaced.
    play(-1, false, 60);
    // The last note set the source to 72, so a note of 60 starts at (72 - 60) / 48.
    EXPECT_NEAR(value, 12.0f / 48.0f, 1e-6f);
}

TEST_F(GlideFixture, KillRampsToZeroIn5ms) {
    set(RampGlide_c::kGlideMode, RampGlide_c::kModeOn);
    set(RampGlide_c::kTime, 1000);
    play(60, false, 84);
    glide.kill();
    EXPECT_EQ(glide.getStage(), Modulator_c::kStageKilled);
    // A kill ramps over 5 ms: 0.005 x 5512.5 = 27.56, which rounds to 28 steps.
    EXPECT_EQ(runToEnd(), 28);
    EXPECT_NEAR(value, 0.0f, 1e-6f);
}

TEST(RampGlide, SourcesAreClampedToTheSetCountAndNeedCells) {
    RampGlide_c glide;
    // Before defineParameters there is nowhere to store the source, so it stays -1.
    glide.setGlideSource(0, 60, true);  // before definition: nothing to store into
    EXPECT_EQ(glide.getSourceNote(0), -1);
    ParaSet_c* shared = nullptr;
    glide.defineParameters(&shared, 3);
    // With three sets, index 9 clamps to 2 and -4 clamps to 0.
    glide.setGlideSource(9, 50, false);
    EXPECT_EQ(glide.getSourceNote(2), 50);
    glide.setGlideSource(-4, 40, false);
    EXPECT_EQ(glide.getSourceNote(0), 40);
    glide.setSampleRate(44100.0f);
    // No output cells are connected, so noteOn, nextSegment and kill are only checked to return.
    glide.noteOn(0, Note_c(60, 100), false, false);  // no cells: nothing happens
    glide.nextSegment();
    glide.kill();
}

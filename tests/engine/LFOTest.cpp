#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "modules/LFOWave.h"

namespace {

// Runs a waveform engine step by step as the voice does (value += slope per step) and records the
// level at every control step.
std::vector<float> runWave(LFOWave_c& wave, int waveform, float symmetry, double stepsPerPeriod, int count) {
    std::vector<float> out;
    out.reserve(count);
    while (static_cast<int>(out.size()) < count) {
        wave.nextSegment(waveform, symmetry, stepsPerPeriod);
        for (int i = 0; i < wave.steps && static_cast<int>(out.size()) < count; ++i) {
            wave.value += wave.slope;
            out.push_back(wave.value);
        }
    }
    return out;
}

}  // namespace

TEST(LFOWave, TriangleWithSymmetryMovesItsCorners) {
    // Symmetry 0.25: rise and first fall 12.5 % of the period each, the negative half 37.5 % each.
    LFOWave_c wave;
    wave.restart(LFOWave_c::kTriang, 0.0f);
    const double period = 800.0;
    const int expected[] = {100, 100, 300, 300};
    const float levels[] = {1.0f, 0.0f, -1.0f, 0.0f};
    for (int k = 0; k < 8; ++k) {
        wave.nextSegment(LFOWave_c::kTriang, 0.25f, period);
        EXPECT_EQ(wave.index, k % 4);
        EXPECT_EQ(wave.steps, expected[k % 4]) << k;
        EXPECT_FLOAT_EQ(wave.target, levels[k % 4]);
        wave.value += wave.slope * static_cast<float>(wave.steps);
        EXPECT_NEAR(wave.value, levels[k % 4], 1e-5f);
    }
}

TEST(LFOWave, SawtoothJumpsToOneAndFallsThroughZero) {
    LFOWave_c wave;
    wave.restart(LFOWave_c::kSawtoo, 0.0f);
    const std::vector<float> v = runWave(wave, LFOWave_c::kSawtoo, 0.5f, 100.0, 300);
    // Each period: 1 - 2k/100 at step k (the jump to +1 is a point of zero length).
    for (int p = 0; p < 3; ++p) {
        EXPECT_NEAR(v[p * 100 + 0], 0.98f, 1e-4f);
        EXPECT_NEAR(v[p * 100 + 49], 0.0f, 1e-4f);
        EXPECT_NEAR(v[p * 100 + 99], -1.0f, 1e-4f);
    }
}

TEST(LFOWave, SquareHoldsBothLevels) {
    LFOWave_c wave;
    wave.restart(LFOWave_c::kSquare, 0.0f);
    const std::vector<float> v = runWave(wave, LFOWave_c::kSquare, 0.5f, 100.0, 200);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(v[i], (i % 100) < 50 ? 1.0f : -1.0f) << i;
}

TEST(LFOWave, SineVisitsItsBreakpointsAndKeepsTheExactPeriod) {
    // A period of 1000.7 steps: the carried fractions keep 100 periods at 100070 steps.
    LFOWave_c wave;
    wave.restart(LFOWave_c::kSine, 0.0f);
    long total = 0;
    float peak = 0.0f;
    for (int k = 0; k < 14 * 100; ++k) {
        wave.nextSegment(LFOWave_c::kSine, 0.5f, 1000.7);
        total += wave.steps;
        wave.value += wave.slope * static_cast<float>(wave.steps);
        EXPECT_NEAR(wave.value, LFOWave_c::pointLevel(LFOWave_c::kSine, k % 14), 1e-4f);
        peak = std::fmax(peak, std::fabs(wave.value));
    }
    EXPECT_NEAR(static_cast<double>(total), 100070.0, 1.0);
    EXPECT_FLOAT_EQ(peak, 1.0f);
}

TEST(LFOWave, NoiseRampsAndSampleAndHoldHoldsEightPointsPerPeriod) {
    LFOWave_c wave;
    wave.restart(LFOWave_c::kNoise, 0.0f);
    for (int k = 0; k < 20; ++k) {
        wave.nextSegment(LFOWave_c::kNoise, 0.5f, 800.0);
        EXPECT_EQ(wave.steps, 100);
        EXPECT_FLOAT_EQ(wave.target, wave.randomLevel(wave.index));
        wave.value += wave.slope * 100.0f;
        EXPECT_NEAR(wave.value, wave.target, 1e-5f);
        EXPECT_LE(std::fabs(wave.value), 1.0f);
    }
    LFOWave_c hold;
    hold.restart(LFOWave_c::kSampleHold, 0.3f);
    for (int k = 0; k < 20; ++k) {
        hold.nextSegment(LFOWave_c::kSampleHold, 0.5f, 800.0);
        EXPECT_EQ(hold.steps, 100);
        EXPECT_EQ(hold.slope, 0.0f);
        EXPECT_FLOAT_EQ(hold.value, hold.randomLevel(hold.index));
    }
}

TEST(LFOWave, PlacingAtAPhaseStartsInsideTheRightSegment) {
    LFOWave_c wave;
    // Triang at 0.375: halfway down from +1 to 0 (second point), 50 of its 100 steps left.
    wave.placeAt(LFOWave_c::kTriang, 0.5f, 400.0, 400.0, 0.375);
    EXPECT_EQ(wave.index, 1);
    EXPECT_NEAR(wave.value, 0.5f, 1e-6f);
    EXPECT_EQ(wave.steps, 50);
    EXPECT_NEAR(wave.value + wave.slope * 50.0f, 0.0f, 1e-6f);
    // Sawtoo at 0: at +1 (after the zero-length jump) falling.
    wave.placeAt(LFOWave_c::kSawtoo, 0.5f, 400.0, 400.0, 0.0);
    EXPECT_EQ(wave.index, 1);
    EXPECT_FLOAT_EQ(wave.value, 1.0f);
    EXPECT_EQ(wave.steps, 200);
    // Continuing from a placed phase keeps the waveform: the next point is the fall to -1.
    wave.nextSegment(LFOWave_c::kSawtoo, 0.5f, 400.0);
    EXPECT_EQ(wave.index, 2);
    // Sample-and-hold at a table position holds that entry for the rest of its step.
    wave.placeAt(LFOWave_c::kSampleHold, 0.5f, 800.0, 800.0, 10.5 / 255.999999999744);
    EXPECT_EQ(wave.index, 10);
    EXPECT_FLOAT_EQ(wave.value, wave.randomLevel(10));
    EXPECT_EQ(wave.steps, 50);
    // Noise interpolates towards the next entry.
    wave.placeAt(LFOWave_c::kNoise, 0.5f, 800.0, 800.0, 10.5 / 255.999999999744);
    EXPECT_NEAR(wave.value, 0.5f * (wave.randomLevel(10) + wave.randomLevel(11)), 1e-5f);
    EXPECT_EQ(wave.index, 11);
}

TEST(LFOWave, VeryFastRatesSkipShortPointsButStayBounded) {
    LFOWave_c wave;
    wave.restart(LFOWave_c::kSine, 0.0f);
    for (int k = 0; k < 1000; ++k) {
        wave.nextSegment(LFOWave_c::kSine, 0.04f, 3.3);
        ASSERT_GE(wave.steps, 1);
        ASSERT_LE(std::fabs(wave.slope), 2.0f);
        wave.value += wave.slope * static_cast<float>(wave.steps);
        ASSERT_LE(std::fabs(wave.value), 1.0001f);
    }
    // A rate of zero steps per period: every point is skipped and the wave rests flat for 8 steps.
    wave.nextSegment(LFOWave_c::kTriang, 0.5f, 0.0);
    EXPECT_EQ(wave.steps, 8);
    EXPECT_EQ(wave.slope, 0.0f);
}

// ---- The LFO modules

#include "modules/LFO.h"
#include "modules/LFOSimp.h"

namespace {

constexpr double kControlRate = 44100.0 / 8.0;

// A voice LFO with its own cells, stepped as the voice steps it at 44.1 kHz and 120 bpm.
class LFOFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ParaSet_c* shared = nullptr;
        lfo.defineParameters(&shared, 2);
        lfo.setSampleRate(44100.0f);
        lfo.connectOutput(&value, &increment, &counter);
    }
    void set(int index, int v) { lfo.setValue(0, index, v); }
    void start(bool keep = false) { lfo.noteOn(0, Note_c(60, 100), keep, false); }
    // One control step; returns the counter a fresh segment brought (0 when none started).
    int step() {
        int fresh = 0;
        for (int guard = 0; counter < 1 && guard < 4; ++guard) {
            lfo.nextSegment();
            fresh += counter;
        }
        value += increment;
        --counter;
        return fresh;
    }
    // Total steps of the next k segments.
    long segmentSteps(int k) {
        long total = counter > 0 ? counter : 0;
        for (int i = 1; i < k; ++i) {
            lfo.nextSegment();
            total += counter;
        }
        return total;
    }

    LFO_c lfo;
    float value = 0.0f;
    float increment = 0.0f;
    int counter = 0;
};

}  // namespace

TEST(LFO, ParametersAsStoredProgramsExpectThem) {
    LFO_c lfo;
    ParaSet_c* shared = nullptr;
    lfo.defineParameters(&shared, 1);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(lfo.getModuleId(), 1296838705);
    EXPECT_EQ(shared->getCount(), 13);
    const char* names[13] = {"Version", "S0 On/Off", "Waveform", "Frequency", "Sync", "Frequency", "Delay",
                             "Attack",  "Decay",     "",         "Symmetry",  "Phase", "KeyTrack"};
    const int defaults[13] = {200, 1, 1, 100, 1, 7, 0, 0, 10001, 0, 50, 0, 0};
    for (int i = 0; i < 13; ++i) {
        char name[24];
        shared->getParameter(0, i)->getName(name, 24);
        EXPECT_STREQ(name, names[i]) << i;
        EXPECT_EQ(shared->getParameter(0, i)->getValue(), defaults[i]) << i;
    }
    EXPECT_EQ(shared->getParameter(0, 9)->getKind(), kParamUndefined);
    EXPECT_TRUE(shared->getParameter(0, LFO_c::kDecay)->isAtInfinity());
    char text[32];
    shared->getParameter(0, LFO_c::kNoteValue)->getDisplay(text, 32);
    EXPECT_STREQ(text, " 1/4 ");
    shared->getParameter(0, LFO_c::kWaveform)->getDisplay(text, 32);
    EXPECT_STREQ(text, "Triang");
    shared->setValue(0, LFO_c::kNoteValue, 26);
    shared->getParameter(0, LFO_c::kNoteValue)->getDisplay(text, 32);
    EXPECT_STREQ(text, "15/16");
    shared->setValue(0, LFO_c::kNoteValue, -13);
    shared->getParameter(0, LFO_c::kNoteValue)->getDisplay(text, 32);
    EXPECT_STREQ(text, " Off ");

    LFOSimp_c simple;
    ParaSet_c* simpleShared = nullptr;
    simple.defineParameters(&simpleShared, 1);
    ASSERT_NE(simpleShared, nullptr);
    EXPECT_EQ(simple.getModuleId(), 1296838706);
    EXPECT_EQ(simpleShared->getCount(), 11);
    simpleShared->getParameter(0, LFOSimp_c::kNoteValue)->getDisplay(text, 32);
    EXPECT_STREQ(text, "Off  ");
    simpleShared->getParameter(0, LFOSimp_c::kSymmetry)->getName(text, 24);
    EXPECT_STREQ(text, "Symmetry");
}

TEST_F(LFOFixture, TempoSyncRatesAt120Bpm) {
    struct Case {
        int code;
        double hz;
    } cases[] = {{7, 2.0}, {-13, 1.0}, {10, 4.0}, {13, 8.0}, {1, 0.5}, {-11, 0.03125}};
    for (const Case& c : cases) {
        set(LFO_c::kNoteValue, c.code);
        EXPECT_NEAR(lfo.getFrequency(0), c.hz / kControlRate, 1e-9) << c.code;
        start();
        // Triang: four segments per period; the carried fractions keep whole periods exact.
        const double period = kControlRate / c.hz;
        EXPECT_NEAR(static_cast<double>(segmentSteps(16)), 4.0 * period, 1.0) << c.code;
    }
    // The free rate: "Frequency" 0.25 Hz.
    set(LFO_c::kNoteValue, -13);
    set(LFO_c::kFrequency, 25);
    start();
    EXPECT_NEAR(static_cast<double>(segmentSteps(4)), kControlRate / 0.25, 1.0);
    // A tempo change moves synced rates only.
    set(LFO_c::kNoteValue, 7);
    lfo.setTempo(90.0f);
    EXPECT_NEAR(lfo.getFrequency(0), 1.5 / kControlRate, 1e-9);
    // Noise and Sam&Ho: 1/32 of the rate (32 periods in the table of 256 points).
    set(LFO_c::kWaveform, LFOWave_c::kNoise);
    EXPECT_NEAR(lfo.getFrequency(0), 1.5 / kControlRate / 32.0, 1e-10);
}

TEST_F(LFOFixture, SwitchingSyncOffClearsTheNoteValueAndShowsOnAgain) {
    EXPECT_EQ(lfo.getValue(0, LFO_c::kNoteValue), 7);
    lfo.setBool(0, LFO_c::kSync, false);
    EXPECT_EQ(lfo.getValue(0, LFO_c::kNoteValue), LFOSimp_c::kNoteValueOff);
    EXPECT_TRUE(lfo.getBool(0, LFO_c::kSync));
    EXPECT_EQ(lfo.getValue(1, LFO_c::kNoteValue), 7);  // other sets untouched
}

TEST_F(LFOFixture, DelayThenAttackThenInfiniteDecay) {
    // Square, so that the magnitude of the output is the envelope level. Delay 1 s, Attack 1 s.
    set(LFO_c::kWaveform, LFOWave_c::kSquare);
    set(LFO_c::kDelay, 1000);
    set(LFO_c::kAttack, 1000);
    start();
    const int second = static_cast<int>(kControlRate);
    for (int i = 0; i < second; ++i) {
        step();
        ASSERT_LE(std::fabs(value), 1e-5f) << i;
    }
    for (int i = 0; i < second / 2; ++i) step();
    EXPECT_NEAR(std::fabs(value), 0.5f, 0.01f);
    for (int i = 0; i < second / 2 + 10; ++i) step();
    EXPECT_NEAR(std::fabs(value), 1.0f, 0.01f);
    for (int i = 0; i < 5 * second; ++i) step();
    EXPECT_NEAR(std::fabs(value), 1.0f, 1e-4f);

    // "Decay" 0: right after the attack the output drops to 0 and stays there.
    set(LFO_c::kDelay, 0);
    set(LFO_c::kDecay, 0);
    start();
    for (int i = 0; i < second + 2; ++i) step();
    for (int i = 0; i < 3 * second; ++i) {
        step();
        ASSERT_LE(std::fabs(value), 1e-5f) << i;
    }
}

TEST_F(LFOFixture, StartPhaseAndWaveformShapes) {
    set(LFO_c::kNoteValue, -13);  // 1 Hz: 5512.5 steps per period
    struct Case {
        int waveform, phase;
        float first;  // the first output
    } cases[] = {{LFOWave_c::kTriang, 25, 1.0f}, {LFOWave_c::kTriang, 50, 0.0f}, {LFOWave_c::kTriang, 75, -1.0f},
                 {LFOWave_c::kSine, 25, 1.0f},   {LFOWave_c::kSawtoo, 0, 1.0f},  {LFOWave_c::kSquare, 60, -1.0f}};
    for (const Case& c : cases) {
        set(LFO_c::kWaveform, c.waveform);
        set(LFO_c::kPhase, c.phase);
        start();
        EXPECT_NEAR(value, c.first, 1e-4f) << c.waveform << " " << c.phase;
    }
    // Every waveform stays within -1..1 and the deterministic ones reach both extremes.
    set(LFO_c::kPhase, 0);
    for (int w = 0; w < LFOWave_c::kWaveCount; ++w) {
        set(LFO_c::kWaveform, w);
        start();
        float lo = 0.0f, hi = 0.0f;
        for (int i = 0; i < 3 * 5513; ++i) {
            step();
            ASSERT_LE(std::fabs(value), 1.0001f) << w;
            lo = std::fmin(lo, value);
            hi = std::fmax(hi, value);
        }
        if (!LFOWave_c::isRandom(w)) {
            EXPECT_NEAR(hi, 1.0f, 1e-3f) << w;
            EXPECT_NEAR(lo, -1.0f, 1e-3f) << w;
        } else {
            EXPECT_GT(hi - lo, 0.5f) << w;  // 24 random points
        }
    }
}

TEST_F(LFOFixture, MonoVoicesFollowTheSharedPhase) {
    // Two voices' LFOs started at different times on the instrument's shared phase stay in step; their
    // envelopes are bypassed.
    set(LFO_c::kDelay, 2000);
    LFO_c other;
    ParaSet_c* shared = lfo.getParameterSet();
    other.defineParameters(&shared, 2);
    other.setSampleRate(44100.0f);
    float v2 = 0.0f, inc2 = 0.0f;
    int n2 = 0;
    other.connectOutput(&v2, &inc2, &n2);

    const double rate = lfo.getFrequency(0);
    start();
    lfo.syncToPhase(0.0f);
    EXPECT_FLOAT_EQ(lfo.getEnvelopeLevel(), 1.0f);
    for (int i = 0; i < 1000; ++i) step();
    other.noteOn(0, Note_c(64, 100), false, false);
    other.syncToPhase(static_cast<float>(1000 * rate));
    for (int i = 0; i < 8000; ++i) {
        step();
        for (int guard = 0; n2 < 1 && guard < 4; ++guard) other.nextSegment();
        v2 += inc2;
        --n2;
        ASSERT_NEAR(value, v2, 2e-3f) << i;
    }
    EXPECT_GT(std::fabs(value), 0.0f);
}

TEST_F(LFOFixture, SpeedOffsetScalesTheRate) {
    set(LFO_c::kNoteValue, -13);  // 1 Hz
    start();
    // As the voice does at a segment end: +1 makes the LFO four times faster, -1 four times slower.
    counter = 0;
    lfo.setSpeedOffset(1.0f);
    lfo.nextSegment();
    EXPECT_NEAR(static_cast<double>(segmentSteps(8)), 2.0 * kControlRate / 4.0, 1.0);

    // In the middle of a segment: the rest of it runs at the new speed and ends at the same level.
    start();
    for (int i = 0; i < 400; ++i) step();  // inside the first quarter period (1378 steps)
    const float end = value + increment * static_cast<float>(counter);
    const int left = counter;
    lfo.retime(-1.0f);
    EXPECT_NEAR(counter, left * 4, 4);
    EXPECT_NEAR(value + increment * static_cast<float>(counter), end, 1e-3f);
    // Changes below 0.001 are ignored.
    const int before = counter;
    lfo.retime(-1.0005f);
    EXPECT_EQ(counter, before);
}

TEST(LFO, NothingHappensWithoutRateCellsOrParameters) {
    LFO_c lfo;
    ParaSet_c* shared = nullptr;
    lfo.defineParameters(&shared, 1);
    float v = 0.5f, inc = 0.0f;
    int n = 3;
    lfo.connectOutput(&v, &inc, &n);
    lfo.noteOn(0, Note_c(60, 100), false, false);  // no sample rate yet
    lfo.nextSegment();
    lfo.setPhase(0.5f);
    lfo.retime(1.0f);
    EXPECT_EQ(n, Modulator_c::kNever);
    EXPECT_EQ(inc, 0.0f);

    LFOSimp_c bare;  // no parameters, no cells
    bare.setSampleRate(44100.0f);
    bare.noteOn(0, Note_c(60, 100), false, false);
    bare.nextSegment();
    EXPECT_EQ(bare.getFrequency(0), 0.0f);
}

TEST(LFOSimp, RunsFreeForTheChorus) {
    // The chorus's use: "Frequency" 0.5 Hz with the note value " Off ", started once, then advanced
    // one step at a time with a new segment whenever the counter drops below 1.
    LFOSimp_c lfo;
    ParaSet_c* shared = nullptr;
    lfo.defineParameters(&shared, 1);
    lfo.setSampleRate(44100.0f);
    float v = 0.0f, inc = 0.0f;
    int n = 0;
    lfo.connectOutput(&v, &inc, &n);
    lfo.setValue(0, LFOSimp_c::kFrequency, 50);
    lfo.noteOn(0, Note_c(60, 100), false, false);
    EXPECT_GT(n, 0);
    int segments = 0;
    float hi = -2.0f, lo = 2.0f;
    const int period = static_cast<int>(kControlRate * 2.0);
    for (int i = 0; i < 2 * period; ++i) {
        --n;
        v += inc;
        if (n < 1) {
            lfo.nextSegment();
            ++segments;
        }
        hi = std::fmax(hi, v);
        lo = std::fmin(lo, v);
    }
    EXPECT_NEAR(segments, 8, 1);  // Triang: four segments per period
    EXPECT_NEAR(hi, 1.0f, 1e-3f);
    EXPECT_NEAR(lo, -1.0f, 1e-3f);
}

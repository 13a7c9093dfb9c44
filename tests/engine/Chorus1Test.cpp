/*
 * Checks the chorus module wired the way the instrument uses it. The fixture defines the chorus's
 * own parameter set and one set per LFO, sets the sample rate, starts a note and resumes. It then
 * connects a mono input buffer and a stereo output buffer. Each block writes the input, runs
 * processWithTail and copies both output channels back. The tests cover the stored parameter
 * definitions, the delay line length per sample rate, the gains derived from wet, dry, stereo and
 * invert, LFO rates derived from speed and spread, tap delay swings, the switch from two to four
 * taps, and the tail after voices stop.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "framework/DenormalPattern.h"
#include "framework/InBuffer2.h"
#include "framework/ParaSet.h"
#include "modules/Chorus1.h"

namespace {

// The chorus as the instrument holds it: its own set, its LFOs' sets, a rate, the note that starts
// its modulation, and resume. Buffers "EffBuf0" (mono) and "OutBuf" (stereo).
struct ChorusModule : ::testing::Test {
    ParaSet_c* shared = nullptr;
    ParaSet_c* lfoSets[Chorus1_c::kLfoCount] = {};
    Chorus1_c chorus;
    InBuffer2_c effBuf, outBuf;

    void SetUp() override { build(44100.0f); }
    void build(float rate) {
        // A single set is defined, so every setValue and getValue in these tests uses set 0.
        chorus.defineParameters(&shared, 1);
        for (int i = 0; i < Chorus1_c::kLfoCount; ++i) chorus.getLfo(i)->defineParameters(&lfoSets[i], 1);
        chorus.setSampleRate(rate);
        // The note starts and resume runs before any block. Without an active block,
        // processWithTail reports silence, as the tail test shows.
        chorus.noteOn(0, Note_c(60, 100), false, false);
        chorus.resume();
        effBuf.create("EffBuf0", 256, 1, denormalPattern(), false, true);
        outBuf.create("OutBuf", 256, 2, denormalPattern(), false, true);
        chorus.setInput(&effBuf);
        chorus.setOutput(&outBuf, nullptr);
    }
    void set(int index, int value) {
        chorus.setValue(0, index, value);
        // LFO rates are checked right after this call, while the kernel gains are read only after
        // a block has run.
        chorus.parametersChanged(Part_c::kChangeParameter, 0, index);   // as the owner does
    }
    // One block through the buffers; returns whether the chorus still sounds.
    bool block(const std::vector<float>& in, std::vector<float>& left, std::vector<float>& right, bool active = true) {
        const int n = static_cast<int>(in.size());
        // Both buffers are prepared for n samples before the input is written. The chorus adds
        // into the output buffer rather than overwriting it.
        effBuf.prepareBlock(n);
        outBuf.prepareBlock(n);
        effBuf.writeMono(in.data(), n);
        const bool sounding = chorus.processWithTail(active, n);
        left.assign(outBuf.channelAt(0), outBuf.channelAt(0) + n);
        right.assign(outBuf.channelAt(1), outBuf.channelAt(1) + n);
        return sounding;
    }
};

// The phase is passed by reference and carried across calls, so consecutive blocks continue one
// sine of amplitude 0.5.
std::vector<float> sineBlock(double& phase, double step, int n = 256) {
    std::vector<float> v(n);
    for (float& x : v) {
        x = static_cast<float>(0.5 * std::sin(phase));
        phase += step;
    }
    return v;
}

}  // namespace

TEST_F(ChorusModule, DefinesItsParametersAsStored) {
    EXPECT_EQ(chorus.getModuleId(), 1447249968);
    // Values are stored as integers scaled by the decimals. For example, Chorus Time 300 with 2
    // decimals is 3.00 ms, and Speed 500 with 3 decimals is 0.500 Hz, matching the later tests.
    const struct { int index; const char* name; const char* unit; int kind, min, max, decimals, def; float curve; } rows[] = {
        {0, "Version", "", kParamNumber, 200, 9900, 2, 200, 0.0f},
        {1, "OffOn", "", kParamSwitch, 0, 1, 3, 1, 0.0f},
        {2, "Chorus Time", "ms", kParamNumber, 1, 600, 2, 200, 4.0f},
        {3, "Chorus TimeSpread", "%", kParamNumber, 0, 90, 2, 30, 0.0f},
        {4, "Chorus Speed", "Hz", kParamNumber, 20, 4000, 3, 500, 4.0f},
        {5, "Chorus SpeedSpread", "%", kParamNumber, 0, 90, 2, 30, 0.0f},
        {6, "Chorus Wet", "%", kParamNumber, 0, 100, 2, 60, 0.0f},
        {7, "Chorus Mode", "", kParamNumber, 0, 1, 0, 0, 0.0f},
        {8, "Invert Signal", "", kParamSwitch, 0, 1, 3, 0, 0.0f},
        {9, "Chorus Dry", "%", kParamNumber, 0, 100, 2, 100, 0.0f},
        {10, "Chorus Stereo", "%", kParamNumber, 0, 100, 2, 100, 0.0f},
    };
    for (const auto& r : rows) {
        const Parameter_c* p = chorus.getParameter(0, r.index);
        ASSERT_NE(p, nullptr);
        // The longest name, "Chorus SpeedSpread", has 18 characters, so it fits with its
        // terminator.
        char text[24];
        p->getName(text, sizeof text);
        EXPECT_STREQ(text, r.name);
        chorus.getUnit(0, r.index, text);
        EXPECT_STREQ(text, r.unit) << r.name;
        EXPECT_EQ(p->getKind(), r.kind) << r.name;
        EXPECT_EQ(p->getMin(), r.min) << r.name;
        EXPECT_EQ(p->getMax(), r.max) << r.name;
        EXPECT_EQ(p->getDecimals(), r.decimals) << r.name;
        EXPECT_EQ(p->getValue(), r.def) << r.name;
        EXPECT_FLOAT_EQ(p->getCurve(), r.curve) << r.name;
    }
    // At 44100 Hz, 0.01 s is 441 samples, which the tail test counts as two 256-sample blocks.
    EXPECT_FLOAT_EQ(chorus.getTailTime(), 0.01f);
    EXPECT_EQ(chorus.kernel().lineLength(), 1024);
}

TEST_F(ChorusModule, LineFollowsTheSampleRate) {
    chorus.setSampleRate(96000.0f);
    EXPECT_EQ(chorus.kernel().lineLength(), 2048);
    EXPECT_TRUE(chorus.isPrepared());
    // At 22000 Hz the module reports itself unprepared. The last test shows that the dry signal
    // still reaches the output in that state.
    chorus.setSampleRate(22000.0f);
    EXPECT_FALSE(chorus.isPrepared());
}

TEST_F(ChorusModule, GainsFollowWetDryAndStereo) {
    // The table shows these patterns: at stereo 100 the cross gain is 0, and at stereo 0 main
    // equals cross. Invert flips the sign of the main gain only, and dry 0 makes the dry gain 0.
    const struct { int wet, dry, stereo; bool invert; float main, cross, dryGain; } cases[] = {
        {0, 100, 100, false, 0.0f, 0.0f, 1.0f},          // dry only: k = 1
        {100, 100, 100, false, 0.38f, 0.0f, 0.38f},      // k = 1 - 0.43 - 0.19
        {100, 100, 0, false, 0.285f, 0.285f, 0.57f},     // width 0: main = cross
        {60, 100, 100, true, -0.6f * 0.628f, 0.0f, 0.628f},
        {50, 0, 50, false, 0.75f * 0.5f * 0.7375f, 0.25f * 0.5f * 0.7375f, 0.0f},
    };
    std::vector<float> l, r;
    for (const auto& c : cases) {
        set(Chorus1_c::kWet, c.wet);
        set(Chorus1_c::kDry, c.dry);
        set(Chorus1_c::kStereo, c.stereo);
        set(Chorus1_c::kInvert, c.invert ? 1 : 0);
        // A short silent block runs before the kernel's gains are read.
        block(std::vector<float>(8, 0.0f), l, r);
        EXPECT_NEAR(chorus.kernel().mainGain(), c.main, 1e-6) << c.wet << " " << c.stereo;
        EXPECT_NEAR(chorus.kernel().crossGain(), c.cross, 1e-6) << c.wet << " " << c.stereo;
        EXPECT_NEAR(chorus.kernel().dryGain(), c.dryGain, 1e-6) << c.wet << " " << c.stereo;
    }
}

TEST_F(ChorusModule, DryOnlyPassesTheInputToBothChannels) {
    set(Chorus1_c::kWet, 0);
    double phase = 0.0;
    std::vector<float> l, r;
    for (int b = 0; b < 10; ++b) {
        const auto in = sineBlock(phase, 0.05);
        block(in, l, r);
        for (int i = 0; i < 256; ++i) {
            // OutBuf started as the +-1e-7 pattern; the chorus adds into it.
            ASSERT_NEAR(l[i], in[i], 2e-7) << i;
            ASSERT_NEAR(r[i], in[i], 2e-7) << i;
        }
    }
}

TEST_F(ChorusModule, StereoZeroGivesBothChannelsTheSameSum) {
    set(Chorus1_c::kStereo, 0);
    set(Chorus1_c::kMode, 1);
    double phase = 0.0;
    std::vector<float> l, r;
    for (int b = 0; b < 20; ++b) {
        block(sineBlock(phase, 0.07), l, r);
        for (int i = 0; i < 256; ++i) ASSERT_NEAR(l[i], r[i], 1e-6) << b << " " << i;
    }
}

TEST_F(ChorusModule, LfoRatesFollowSpeedAndSpread) {
    // LFO 0 runs at speed / 10, and the other two at that rate scaled by 1 minus and 1 plus the
    // spread. For example, 500 with 30 % gives 50, 50 × 0.7 = 35 and 50 × 1.3 = 65.
    const struct { int speed, spread; int rates[3]; } cases[] = {
        {500, 30, {50, 35, 65}},      // 0.5 Hz, 0.35 Hz, 0.65 Hz
        {4000, 0, {400, 400, 400}},
        {1000, 90, {100, 10, 190}},
        {20, 50, {2, 1, 3}},
    };
    for (const auto& c : cases) {
        set(Chorus1_c::kSpeed, c.speed);
        set(Chorus1_c::kSpeedSpread, c.spread);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(chorus.getLfo(i)->getValue(0, LFOSimp_c::kFrequency), c.rates[i]) << c.speed << " " << i;
            EXPECT_EQ(chorus.getLfo(i)->getValue(0, LFOSimp_c::kNoteValue), LFOSimp_c::kNoteValueOff);
        }
    }
    // Resume runs them as triangles.
    chorus.getLfo(0)->setValue(0, LFOSimp_c::kWaveform, 0);
    chorus.resume();
    EXPECT_EQ(chorus.getLfo(0)->getValue(0, LFOSimp_c::kWaveform), 1);
}

// Tap 1 follows (1 + 0.66666 m) D with the LFO value m swinging between -1 and +1, one control step
// late, at a rate limited to a major third.
TEST_F(ChorusModule, TapDelaysSwingAroundTheBaseDelay) {
    set(Chorus1_c::kTime, 300);    // 3 ms = 132.3 samples
    set(Chorus1_c::kSpeed, 2000);  // 2 Hz: a few periods per second
    double phase = 0.0;
    std::vector<float> l, r;
    double lo = 1e9, hi = -1e9;
    for (int b = 0; b < 600; ++b) {   // about 3.5 s
        block(sineBlock(phase, 0.02), l, r);
        // The first 40 blocks, about 10240 samples, are skipped so the taps have settled before
        // lags are collected.
        if (b < 40) continue;
        const double lag = static_cast<double>(chorus.kernel().writeIndex()) - chorus.kernel().readPosition(0);
        lo = std::min(lo, lag);
        hi = std::max(hi, lag);
        // Mode is 0 by default, so only taps 1 and 2 run and have their rates checked.
        for (int t = 0; t < 2; ++t) {
            ASSERT_GE(chorus.kernel().rate(t), 0.7937);
            ASSERT_LE(chorus.kernel().rate(t), 1.26);
        }
    }
    // The expected extremes are 0.33334 × 132.3 + 8 ≈ 52.1 and 1.66666 × 132.3 + 8 ≈ 228.5. The
    // lag is sampled once per 256 samples and can miss a peak, so the bounds allow 10 samples on
    // the inner side but only 2 on the outer.
    const double d = 132.3;
    EXPECT_GT(lo, (1.0 - 0.66666) * d + 8.0 - 2.0);
    EXPECT_LT(lo, (1.0 - 0.66666) * d + 8.0 + 10.0);
    EXPECT_LT(hi, (1.0 + 0.66666) * d + 8.0 + 2.0);
    EXPECT_GT(hi, (1.0 + 0.66666) * d + 8.0 - 10.0);
}

TEST_F(ChorusModule, ModeZeroLeavesTheExtraLfosAlone) {
    std::vector<float> l, r;
    double phase = 0.0;
    block(sineBlock(phase, 0.02), l, r);
    for (int b = 0; b < 100; ++b) block(sineBlock(phase, 0.02), l, r);
    // After 101 blocks in mode 0, taps 3 and 4 have never moved from 0.
    EXPECT_EQ(chorus.kernel().readPosition(2), 0.0);
    EXPECT_EQ(chorus.kernel().readPosition(3), 0.0);
    // Switching to four taps starts taps 3 and 4 at tap 1.
    set(Chorus1_c::kMode, 1);
    const double r1 = chorus.kernel().readPosition(0);
    block(std::vector<float>(8, 0.0f), l, r);
    // In the first 8-sample block after the switch, tap 3 starts at tap 1's position and advances
    // one control step at its own rate.
    EXPECT_NEAR(chorus.kernel().readPosition(2), r1 + 8 * chorus.kernel().rate(2), 1e-9);
    EXPECT_GT(chorus.kernel().readPosition(3), r1);
}

TEST_F(ChorusModule, TailLastsTenMillisecondsAfterTheVoicesStop) {
    std::vector<float> l, r;
    double phase = 0.0;
    // Before any active block the chorus reports silence.
    EXPECT_FALSE(block(sineBlock(phase, 0.02), l, r, false));   // never active yet
    EXPECT_TRUE(block(sineBlock(phase, 0.02), l, r, true));
    int tail = 0;
    while (block(std::vector<float>(256, 0.0f), l, r, false)) ++tail;
    // After the last active block, two silent blocks (512 samples) still report sound, which
    // covers the 441-sample tail.
    EXPECT_EQ(tail, 2);   // 441 samples
}

TEST_F(ChorusModule, WithoutALineTheVoicesStillReachTheOutput) {
    chorus.setSampleRate(22000.0f);
    std::vector<float> in(64, 0.25f), l, r;
    block(in, l, r);
    // With no line, only the dry path is heard. Dry defaults to 100, so index 10 equals the 0.25
    // input within the tolerance.
    EXPECT_NEAR(l[10], 0.25f, 1e-6);
    EXPECT_NEAR(r[10], 0.25f, 1e-6);
}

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

#include <gtest/gtest.h>

#include <cmath>

#include "modules/EnvCurve.h"

namespace {

constexpr float kControlRate44k = 44100.0f / 8.0f;  // 5512.5 control steps per second

int totalSteps(const EnvCurve_c& curve) {
    int sum = 0;
    for (int i = 0; i < curve.count(); ++i) sum += curve.piece(i).steps;
    return sum;
}

// Runs the pieces as the voice does and returns the level reached.
float runPieces(const EnvCurve_c& curve, float start) {
    float value = start;
    for (int i = curve.index(); i < curve.count(); ++i)
        for (int s = 0; s < curve.piece(i).steps; ++s) value += curve.piece(i).increment;
    return value;
}

}  // namespace

TEST(EnvCurve, PieceCountFollowsStageLengthAndIsCappedAt32) {
    struct Case {
        float start, target;
        int n;
        int pieces;
    } cases[] = {
        {0.0f, 1.0f, 5, 1},       // 0.001 s: shorter than one 12.5 ms piece
        {0.0f, 1.0f, 500, 7},     // trunc(500 / 68 + 0.5)
        {1.0f, 0.0f, 5512, 32},   // 1 s would be 81 pieces
        {0.5f, 0.51f, 5000, 1},   // a step of 0.02 or less is one piece
    };
    for (const Case& c : cases) {
        EnvCurve_c curve;
        ASSERT_TRUE(curve.build(c.start, c.target, c.n, 0.33f, kControlRate44k));
        EXPECT_EQ(curve.count(), c.pieces) << c.n;
        EXPECT_EQ(totalSteps(curve), c.n) << c.n;
    }
}

TEST(EnvCurve, ShapesFollowTheCurveValue) {
    // cv 0.33: 1 - (1 - r)^3.03, fast first; cv 1: straight; cv 1.85: r^6.67, slow first.
    const int n = 3200;  // 32 pieces of 100 steps
    for (float cv : {0.33f, 1.0f, 1.85f}) {
        EnvCurve_c curve;
        ASSERT_TRUE(curve.build(0.0f, 1.0f, n, cv, kControlRate44k));
        ASSERT_EQ(curve.count(), 32);
        const double e = cv <= 1.0f ? 1.0 / cv : 1.0 / (2.0 - cv);
        for (int i = 0; i < 32; ++i) {
            const double r = (i + 1) * (0.999999 / 32);
            const double f = cv <= 1.0f ? 1.0 - std::pow(1.0 - r, e) : std::pow(r, e);
            EXPECT_NEAR(curve.piece(i).endLevel, f, 1e-6) << cv << " piece " << i;
            EXPECT_EQ(curve.piece(i).steps, 100);
        }
        // Halfway through the time the fast curve is far past the middle, the slow one far below.
        const float mid = curve.piece(15).endLevel;
        if (cv < 1.0f) {
            EXPECT_GT(mid, 0.85f);
        } else if (cv == 1.0f) {
            EXPECT_NEAR(mid, 0.5f, 1e-5f);
        } else {
            EXPECT_LT(mid, 0.02f);
        }
        EXPECT_NEAR(runPieces(curve, 0.0f), curve.piece(31).endLevel, 1e-4f);
    }
    // A slow-first stage ends a hair short of its target.
    EnvCurve_c slow;
    ASSERT_TRUE(slow.build(0.0f, 1.0f, n, 1.85f, kControlRate44k));
    EXPECT_NEAR(slow.piece(31).endLevel, 0.9999933f, 2e-7f);
}

TEST(EnvCurve, TooLowControlRateBuildsNothing) {
    EnvCurve_c curve;
    EXPECT_FALSE(curve.build(0.0f, 1.0f, 100, 0.5f, 70.0f));  // less than one step per 12.5 ms
    EXPECT_EQ(curve.count(), 0);
}

TEST(EnvCurve, EnteringAtALowerLevelKeepsTheRemainingTime) {
    // A straight release computed from 1 and entered at 0.5 lasts about half as long.
    EnvCurve_c curve;
    ASSERT_TRUE(curve.build(1.0f, 0.0f, 3200, 1.0f, kControlRate44k));
    curve.enterAt(0.5f);
    int remaining = 0;
    for (int i = curve.index(); i < curve.count(); ++i) remaining += curve.piece(i).steps;
    EXPECT_NEAR(remaining, 1600, 2);
    EXPECT_NEAR(runPieces(curve, 0.5f), 0.0f, 0.002f);

    // A level outside every piece: the last piece with one flat step.
    EnvCurve_c rising;
    ASSERT_TRUE(rising.build(1.0f, 0.0f, 3200, 0.33f, kControlRate44k));
    rising.enterAt(1.5f);
    EXPECT_EQ(rising.index(), rising.count() - 1);
    EXPECT_EQ(rising.current().steps, 1);
    EXPECT_EQ(rising.current().increment, 0.0f);
}

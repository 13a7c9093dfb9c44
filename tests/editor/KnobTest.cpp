// The knob under the mouse and the wheel: linear and circular drags, the reset with Control, the
// wheel step, Alt stepping on the frame's clock, and the begin / change / end order the host sees.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "editor/CMIKnob.h"
#include "tests/editor/ControlRig.h"

using gui::kAlt;
using gui::kControl;
using gui::kLButton;
using gui::kRButton;
using gui::kShift;
using Log = std::vector<std::string>;

namespace {

// Osc 1 Mix (entry 8: 0..127, default 64) at its place on the page.
constexpr int kTag = 8;
constexpr double kLeft = 70, kTop = 66, kCx = kLeft + 12.5, kCy = kTop + 12.5;

struct KnobTest : ::testing::Test {
    ControlRig rig;
    CMIKnob* knob = nullptr;
    void SetUp() override {
        rig.synth.setRaw(kTag, 0);
        knob = rig.attach(kTag, std::make_unique<CMIKnob>(gui::CRect::make(kLeft, kTop, 25, 25), nullptr, kTag,
                                                          ControlRig::skin(5)));
        rig.synth.takeChanged();
        rig.takeLog();
    }
    // A point at a radius round the knob's centre, at an angle clockwise from straight up.
    static gui::CPoint onCircle(double degrees, double radius = 10) {
        const double a = degrees * std::numbers::pi / 180;
        return {kCx + radius * std::sin(a), kCy - radius * std::cos(a)};
    }
};

struct LinearCase {
    int startRaw;
    double pixelsUp;
    std::uint32_t modifiers;
    bool idleBetweenMoves;  // refreshes from the synth (rounded to its steps) arrive during the drag
    float expected;
};

class KnobLinearDrag : public KnobTest, public ::testing::WithParamInterface<LinearCase> {};

TEST_P(KnobLinearDrag, MovesByTheDraggedDistance) {
    const LinearCase c = GetParam();
    knob->setCircular(false);
    rig.synth.setRaw(kTag, c.startRaw);
    rig.idle();
    rig.press(kCx, kCy, kLButton | c.modifiers);
    const int steps = static_cast<int>(std::fabs(c.pixelsUp));
    for (int i = 1; i <= steps; ++i) {
        rig.move(kCx, kCy - std::copysign(i, c.pixelsUp), kLButton | c.modifiers);
        if (c.idleBetweenMoves) rig.idle();
    }
    rig.release(kCx, kCy - c.pixelsUp);
    EXPECT_NEAR(knob->getValue(), c.expected, 1e-4);
    const Log log = rig.takeLog();
    ASSERT_GE(log.size(), 3u);
    char last[32];
    std::snprintf(last, sizeof last, "set %d %.4f", kTag, c.expected);
    EXPECT_EQ(log[log.size() - 2], last);
}

INSTANTIATE_TEST_SUITE_P(Cases, KnobLinearDrag,
                         ::testing::Values(LinearCase{0, 120, 0, false, 0.5f},  // 240 px for the range
                                           LinearCase{0, 120, 0, true, 0.5f},   // refreshes do not hold it back
                                           LinearCase{0, 120, kShift, false, 0.05f},  // fine: 2400 px
                                           LinearCase{0, 120, kShift, true, 0.05f},
                                           LinearCase{0, 300, 0, false, 1.f},  // stops at the ends
                                           LinearCase{127, -60, 0, true, 0.75f},
                                           LinearCase{127, -300, 0, false, 0.f}));

TEST_F(KnobTest, CircularModeFollowsTheAngleButDoesNotJumpAcrossTheBottomGap) {
    ASSERT_TRUE(knob->isCircular());
    // From the minimum (150 degrees left of the top) clockwise through the bottom gap.
    const gui::CPoint start = onCircle(-150);
    rig.press(start.x, start.y);
    EXPECT_NEAR(knob->getValue(), 0.f, 1e-4);
    for (double a : {-165.0, -179.0, 180.0, 170.0, 150.0, 120.0}) {
        const gui::CPoint p = onCircle(a);
        rig.move(p.x, p.y);
        EXPECT_NEAR(knob->getValue(), 0.f, 1e-4) << a << " degrees";
    }
    rig.release(start.x, start.y);
    // From near the maximum on, counter-clockwise through the gap: it stays at the maximum.
    rig.synth.setRaw(kTag, 115);
    rig.idle();
    const gui::CPoint high = onCircle(150);
    rig.now += 1000;
    rig.press(high.x, high.y);
    EXPECT_NEAR(knob->getValue(), 300.f / 330.f, 1e-4);  // the press sets the angle
    for (double a : {180.0, -179.0, -160.0, -150.0}) {
        const gui::CPoint p = onCircle(a);
        rig.move(p.x, p.y);
        EXPECT_NEAR(knob->getValue(), 1.f, 1e-4) << a << " degrees";
    }
    rig.release(high.x, high.y);
    // Straight up is 150 of the 330 degrees.
    const gui::CPoint top = onCircle(0);
    rig.now += 1000;
    rig.press(top.x, top.y, kLButton | kShift);  // no fine mode round the circle
    rig.release(top.x, top.y);
    EXPECT_NEAR(knob->getValue(), 150.f / 330.f, 1e-4);
}

TEST_F(KnobTest, ControlClickRestoresTheDefaultBetweenBeginAndEnd) {
    rig.click(kCx, kCy, kLButton | kControl);
    EXPECT_EQ(rig.takeLog(), (Log{"touch 8", "begin 8", "set 8 0.5039", "end 8"}));
    EXPECT_EQ(rig.synth.raw(kTag), 64);
}

TEST_F(KnobTest, ADragReachesTheHostAsBeginChangesEnd) {
    knob->setCircular(false);
    rig.press(kCx, kCy);
    rig.move(kCx, kCy - 24);
    rig.move(kCx + 3, kCy - 24);  // sideways: no change
    rig.move(kCx, kCy - 48);
    rig.press(kCx, kCy - 48, kRButton);  // another button joins the gesture: ignored
    rig.release(kCx, kCy - 48);
    rig.move(kCx, kCy - 100);  // after the release nothing follows
    EXPECT_EQ(rig.takeLog(), (Log{"touch 8", "begin 8", "set 8 0.1000", "set 8 0.2000", "end 8"}));
    EXPECT_FALSE(knob->isTracking());
}

TEST_F(KnobTest, AWheelEventIsOneParameterStepWhateverItsDistance) {
    for (double distance : {1.0, 3.0, -1.0, -0.25}) rig.wheel(kCx, kCy, distance);
    EXPECT_EQ(rig.takeLog(), (Log{"begin 8", "nudge 8 +1", "end 8", "begin 8", "nudge 8 +1", "end 8", "begin 8",
                                  "nudge 8 -1", "end 8", "begin 8", "nudge 8 -1", "end 8"}));
    EXPECT_EQ(rig.synth.raw(kTag), 0);
}

TEST_F(KnobTest, AltClickStepsAtOnceThenEvery200MsUntilTheRelease) {
    struct Case {
        double y;
        const char* step;
    };
    for (const Case c : {Case{kTop + 5, "nudge 8 +1"}, Case{kTop + 20, "nudge 8 -1"}}) {
        rig.now += 1000;
        const std::int64_t t0 = rig.now;
        rig.press(kCx, c.y, kLButton | kAlt);
        Log expected{"touch 8", "begin 8", c.step};
        EXPECT_EQ(rig.takeLog(), expected);
        rig.idleUntil(t0 + 199, 1);
        EXPECT_TRUE(rig.takeLog().empty()) << "a step before 200 ms";
        rig.idleUntil(t0 + 650, 10);
        EXPECT_EQ(rig.takeLog(), (Log{c.step, c.step, c.step}));  // at 200, 400 and 600 ms
        rig.release(kCx, c.y);
        rig.idleUntil(t0 + 2000, 10);
        EXPECT_EQ(rig.takeLog(), (Log{"end 8"}));
        EXPECT_EQ(rig.frame.timerCount(), 0);
    }
}

TEST_F(KnobTest, AnInvertedKnobShowsAndDragsTheOtherWayRound) {
    knob->setInverted(true);
    knob->setCircular(false);
    rig.edit(kTag).refresh();
    EXPECT_EQ(knob->frameIndex(knob->getCurrent()), 54);  // parameter 0 shows the top
    rig.press(kCx, kCy);
    rig.move(kCx, kCy + 24);  // down: the shown value falls, the parameter rises
    rig.release(kCx, kCy + 24);
    EXPECT_EQ(rig.takeLog(), (Log{"touch 8", "begin 8", "set 8 0.1000", "end 8"}));
}

}  // namespace

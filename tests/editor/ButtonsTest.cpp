// The multi-state glide-mode button, the filter-type radio group and the chorus lamp.
#include <gtest/gtest.h>

#include "editor/COnLightPl.h"
#include "editor/COnOffButtonPl.h"
#include "editor/CRadioButtonPl.h"
#include "tests/editor/ControlRig.h"

using gui::kLButton;
using gui::kMButton;
using gui::kRButton;
using Log = std::vector<std::string>;

namespace {

// Left clicks step forward from OFF through HELD, ON and BEND back to OFF; right and middle clicks
// step the other way. Five clicks from OFF pass OFF again, so the wrap is checked in both
// directions. A fresh rig for each button makes every case start at OFF with an empty log.
TEST(GlideModeButton, StepsThroughItsStatesAndWrapsRoundBothWays) {
    struct Case {
        std::uint32_t button;
        std::vector<std::string> texts;  // after each click, from OFF
    };
    const Case cases[] = {
        {kLButton, {"HELD", "ON", "BEND", "OFF", "HELD"}},
        {kRButton, {"BEND", "ON", "HELD", "OFF", "BEND"}},
        {kMButton, {"BEND", "ON", "HELD", "OFF", "BEND"}},
    };
    for (const Case& c : cases) {
        ControlRig rig;
        rig.attach(51, std::make_unique<COnOffButtonPl>(gui::CRect::make(587, 123, 30, 12), nullptr, 51,
                                                        ControlRig::skin(10), 4));
        for (const std::string& text : c.texts) {
            // The point (600, 128) lies inside the 30 x 12 button at (587, 123).
            rig.click(600, 128, c.button);
            EXPECT_EQ(rig.synth.getParameterText(51), text);
        }
        // Only the first click's entries are checked, so the log must hold at least three.
        const Log log = rig.takeLog();
        ASSERT_GE(log.size(), 3u);
        EXPECT_EQ(log[0], "begin 51");  // one step between a begin and an end
        EXPECT_EQ(log[2], "end 51");
    }
}

// The presses come without idle passes, unlike click(), so the synth's changes never reach the
// button. It must step from the value it holds itself: OFF, HELD, ON, BEND. If it stepped from a
// stale value, it would stop at HELD.
TEST(GlideModeButton, StepsFromItsOwnValueWithoutARefreshInBetween) {
    ControlRig rig;
    rig.attach(51, std::make_unique<COnOffButtonPl>(gui::CRect::make(587, 123, 30, 12), nullptr, 51,
                                                    ControlRig::skin(10), 4));
    for (int i = 0; i < 3; ++i) {
        rig.press(600, 128);
        // A second between presses keeps two presses from counting as a double click.
        rig.now += 1000;
    }
    EXPECT_EQ(rig.synth.getParameterText(51), "BEND");
}

struct RadioTest : ::testing::Test {
    ControlRig rig;
    CRadioButtonPl* radio = nullptr;
    // The filter type: 4 buttons of 22 x 12 in one row at (215, 65).
    void SetUp() override {
        // An 88-pixel-wide group of 4 columns and 1 row gives buttons 22 pixels wide. The radio
        // kind makes the Edit send values rather than steps.
        radio = rig.attach(10, std::make_unique<CRadioButtonPl>(gui::CRect::make(215, 65, 88, 12), nullptr, 10, 4, 1, true,
                                                                ControlRig::skin(8)),
                           Edit::kRadio);
        // This drops the entries that attaching wrote, so each test sees only its own.
        rig.takeLog();
    }
};

TEST_F(RadioTest, APressPicksTheButtonUnderTheMouse) {
    struct Case {
        double x;
        int chosen;
    };
    // Buttons count from the pixel after their left edge.
    for (const Case c : {Case{238, 1}, Case{237, 0}, Case{270, 2}, Case{215, 0}, Case{302, 3}, Case{226, 0}}) {
        rig.click(c.x, 70);
        EXPECT_EQ(rig.synth.raw(10), c.chosen) << c.x;
        EXPECT_EQ(radio->choiceFor(radio->getCurrent()), c.chosen) << c.x;
    }
}

TEST_F(RadioTest, DraggingAcrossTheGroupMovesTheChoice) {
    // The press at offset 5 picks button 0 and sends no set. The moves to 250, 270 and 290 pick
    // buttons 1, 2 and 3, which are sent as 1/3, 2/3 and 1.
    rig.press(220, 70);
    for (double x : {230.0, 250.0, 270.0, 290.0, 330.0}) rig.move(x, 70);  // the last is outside: no change
    rig.move(290, 200);                                                  // below the group: no change
    rig.release(290, 200);
    EXPECT_EQ(rig.takeLog(), (Log{"touch 10", "begin 10", "set 10 0.3333", "set 10 0.6667", "set 10 1.0000", "end 10"}));
    EXPECT_EQ(rig.synth.getParameterText(10), "HP12");
}

// For every choice, each button shows column 22b of the top row. The chosen one also has the same
// column of the lower row, 12 pixels down, drawn over it.
TEST_F(RadioTest, TheChosenButtonIsDrawnFromTheLowerHalf) {
    auto bitmap = ControlRig::skin(8);
    for (int chosen = 0; chosen < 4; ++chosen) {
        rig.synth.setRaw(10, chosen);
        rig.idle();
        for (int b = 0; b < 4; ++b)
            EXPECT_TRUE(rig.shows(215 + 22 * b, 65, *bitmap,
                                  b == chosen ? std::vector<gui::CPoint>{{22.0 * b, 0}, {22.0 * b, 12}}  // on over off
                                              : std::vector<gui::CPoint>{{22.0 * b, 0}},
                                  22, 12))
                << "choice " << chosen << ", button " << b;
    }
}

TEST(ChorusLamp, FollowsItsValueAndTakesNoMouse) {
    ControlRig rig;
    auto bitmap = ControlRig::skin(12);
    auto* lamp = rig.attach(107, std::make_unique<COnLightPl>(gui::CRect::make(531, 226, 7, 7), nullptr, 107, bitmap));
    // Any raw value above 0 (1 and 60) lights the lamp and shows the frame at y 7. The final 0
    // checks that it goes dark again.
    for (int wet : {0, 1, 60, 0}) {
        rig.synth.setRaw(107, wet);
        rig.idle();
        EXPECT_EQ(lamp->isLit(), wet > 0);
        EXPECT_TRUE(rig.shows(531, 226, *bitmap, {{0, wet > 0 ? 7.0 : 0.0}}, 7, 7)) << wet;
    }
    // Clearing the log first means the click and the wheel must add nothing to it.
    rig.takeLog();
    rig.click(534, 229);
    rig.wheel(534, 229, 1);
    EXPECT_TRUE(rig.takeLog().empty());
}

}  // namespace

// The value display (glide bend) and the modulation-depth displays: their texts, their drags and
// the depth display's double-click toggle.
#include <gtest/gtest.h>

#include "editor/CModDepthDisp.h"
#include "editor/CVarDisplay.h"
#include "tests/editor/ControlRig.h"

using gui::kLButton;
using gui::kShift;
using Log = std::vector<std::string>;

namespace {

// A bare display without a rig formats the value from its entry. Main volume at 0.5 is raw -91 +
// 0.5 * 136 = -23, and -23 / 5 = -4.6 dB, shown as "-4". Entry 41 at 0.75 is 2 * 0.75 - 1 = 0.5.
TEST(ValueDisplay, FormatsTheValueItselfUntilATextIsSet) {
    struct Case {
        int entry;
        float v;
        const char* text;
    };
    FakeEditorSynth synth;
    const Case cases[] = {
        {48, 0.f, "-oo"},    // main volume: a level in steps of 0.2 dB, -91..45
        {48, 1.f, "9"},      // whole decibels
        {48, 0.5f, "-4"},    // (-91 + 68) / 5
        {52, 0.f, "-48"},    // glide bend -48..48 semitones
        {52, 0.5f, "0"},
        {52, 1.f, "48"},
        {41, 0.75f, "0.5000"},  // four decimals
        {64, 0.25f, "0.25"},
    };
    for (const Case& c : cases) {
        CVarDisplay display(gui::CRect::make(0, 0, 33, 11), nullptr, c.entry, &synth);
        display.setValue(c.v);
        EXPECT_EQ(display.displayText(), c.text) << c.entry << " at " << c.v;
        // Once a text is set, it replaces the formatted value.
        display.setText("from the synth");
        EXPECT_EQ(display.displayText(), "from the synth");
    }
}

TEST(ValueDisplay, ChoosesItsTextSizeByItsHeight) {
    // Heights of 11 and 13 both give 11. A height of 9 gives 12, the same as 14.
    for (auto [height, size] : {std::pair{10.0, 9.0}, {11.0, 11.0}, {13.0, 11.0}, {14.0, 12.0}, {9.0, 12.0}})
        EXPECT_EQ(CVarDisplay::fontSizeForHeight(height), size) << height;
}

// From raw -48 (value 0), 250 pixels span the whole range of 96. So 125 pixels reach 0, and 25
// pixels add 9.6 to give -38.4, shown as "-38". With shift, 2500 pixels span the range, so 250
// pixels also add 9.6.
TEST(ValueDisplay, Drags250PixelsForTheRangeAnd2500WithShift) {
    struct Case {
        double pixelsUp;
        std::uint32_t modifiers;
        const char* text;  // glide bend after the drag, from -48
    };
    for (const Case c : {Case{250, 0, "48"}, Case{125, 0, "0"}, Case{25, 0, "-38"}, Case{250, kShift, "-38"}}) {
        ControlRig rig;
        rig.synth.setRaw(52, -48);
        rig.attach(52, std::make_unique<CVarDisplay>(gui::CRect::make(585, 139, 33, 11), nullptr, 52, &rig.synth));
        rig.press(600, 144, kLButton | c.modifiers);
        rig.move(600, 144 - c.pixelsUp, kLButton | c.modifiers);
        // The release carries no modifiers; the value was already set by the move.
        rig.release(600, 144 - c.pixelsUp);
        // The idle pass refreshes the Edit from the synth, so the text checked is the synth's.
        rig.idle();
        EXPECT_EQ(rig.synth.getParameterText(52), c.text) << c.pixelsUp;
    }
}

struct DepthTest : ::testing::Test {
    ControlRig rig;
    CModDepthDisp* depth = nullptr;
    // The middle of the 11-pixel display, whose top is at 23, lies at 28.5.
    static constexpr double kX = 540, kMiddle = 23 + 5.5;  // Mod Amount 1 at (523, 23), 36 x 11
    void SetUp() override {
        depth = rig.attach(41, std::make_unique<CModDepthDisp>(gui::CRect::make(523, 23, 36, 11), nullptr, 41),
                           Edit::kDepth);
        rig.takeLog();
    }
    // A drag from the middle to dy pixels above it; the value it sent.
    float drag(double dy) {
        // A second before each press keeps the drag from joining an earlier click into a double
        // click.
        rig.now += 1000;
        rig.press(kX, kMiddle);
        rig.move(kX, kMiddle - dy);
        rig.release(kX, kMiddle - dy);
        // The value is read before the idle pass, so it is what the drag sent rather than the
        // refreshed value.
        const float sent = depth->getValue();
        rig.idle();
        return sent;
    }
    void doubleClick() {
        rig.now += 1000;
        rig.press(kX, kMiddle);
        rig.release(kX, kMiddle);
        // Only 100 ms separate the two clicks, so they make a double click.
        rig.now += 100;
        rig.press(kX, kMiddle);
        rig.release(kX, kMiddle);
        rig.idle();
    }
};

// The change per pixel rises in steps, and the pieces meet at 30, 60, 90 and 120 pixels (for
// example, 30 = 2 * 30 - 30). With no pitch range, the unit is 0.00066666666 * 0.5 = 1/3000 and
// the slopes are 1, 2, 3, 6 and 9. With a range of 48, the unit is one cent, 1/9600 of 96
// semitones, and the slopes are 1, 2, 4, 8 and 16.
TEST_F(DepthTest, DragsWithAnAccelerationThatGrowsWithTheDistance) {
    struct Case {
        int pitchRange;
        double dy;
        double change;  // of the normalized value
    };
    const Case cases[] = {
        {0, 40, (2 * 40 - 30) * 0.00066666666 * 0.5},  // 0.0167
        {0, -40, -(2 * 40 - 30) * 0.00066666666 * 0.5},
        {0, 20, 20 * 0.00066666666 * 0.5},
        {0, 70, (3 * 70 - 90) * 0.00066666666 * 0.5},
        {0, 100, (6 * 100 - 360) * 0.00066666666 * 0.5},
        {0, 130, (9 * 130 - 720) * 0.00066666666 * 0.5},
        {48, 10, 10 / 9600.0},  // one cent a pixel near the middle
        {48, 40, (2 * 40 - 30) / 9600.0},
        {48, 70, (4 * 70 - 150) / 9600.0},
        {48, -100, -(8 * 100 - 510) / 9600.0},
        {48, 130, (16 * 130 - 1470) / 9600.0},
    };
    for (const Case& c : cases) {
        depth->setPitchRange(c.pitchRange);
        depth->setValue(0.5f);
        rig.press(kX, kMiddle);
        rig.move(kX, kMiddle - c.dy);
        // The value is checked during the drag, before the release.
        EXPECT_NEAR(depth->getValue(), 0.5 + c.change, 1e-6) << c.pitchRange << ", " << c.dy;
        rig.release(kX, kMiddle - c.dy);
        // The time step keeps the next case's press from making a double click.
        rig.now += 1000;
    }
}

TEST_F(DepthTest, ADragFortyPixelsUpSendsTheStartPlusOneSixtieth) {
    rig.synth.setRaw(41, 2000);  // 0.2: normalized 0.6
    rig.idle();
    // Forty pixels give (80 - 30) / 3000 = 0.016667, so the value sent is 0.6167.
    EXPECT_NEAR(drag(40), 0.6 + 0.0166667, 1e-6);
    const Log log = rig.takeLog();
    EXPECT_EQ(log, (Log{"touch 41", "begin 41", "set 41 0.6167", "end 41"}));
}

// With no pitch range, the text is 2v - 1 to four decimals, so 0.5 + 1/60 shows as 0.0333. With a
// range, it is semitones:cents over ±range, so 0.75 at 12 gives 24 * 0.75 - 12 = 6:00. A result
// that rounds to zero, such as -0.4 cents, shows with no sign.
TEST_F(DepthTest, ShowsPlainDepthsAndSemitonesWithCents) {
    struct Case {
        int pitchRange;
        double v;
        const char* text;
    };
    const Case cases[] = {
        {0, 0.5, "0.0000"},
        {0, 1.0, "1.0000"},
        {0, 0.0, "-1.0000"},
        {0, 0.5 + 0.0166667, "0.0333"},
        {48, 0.5, "0:00"},
        {48, 1.0, "48:00"},
        {48, 0.0, "-48:00"},
        {48, 0.5 + 150.4 / 9600, "1:50"},
        {48, 0.5 + 150.6 / 9600, "1:51"},   // to the nearest cent
        {48, 0.5 - 150.6 / 9600, "-1:51"},  // halves away from zero
        {48, 0.5 - 0.6 / 9600, "-0:01"},
        {48, 0.5 - 0.4 / 9600, "0:00"},
        {12, 0.75, "6:00"},
    };
    for (const Case& c : cases) {
        depth->setPitchRange(c.pitchRange);
        EXPECT_EQ(depth->depthText(static_cast<float>(c.v)), c.text) << c.pitchRange << ", " << c.v;
    }
}

TEST_F(DepthTest, ADoubleClickTogglesBetweenZeroDepthAndTheDepthBefore) {
    // A raw value of 5000 is depth 0.5, or normalized 0.75. The first double click sends
    // normalized 0.5 (depth 0), and the second sends 0.75 back.
    rig.synth.setRaw(41, 5000);
    rig.idle();
    doubleClick();
    EXPECT_EQ(rig.synth.raw(41), 0);
    doubleClick();
    EXPECT_EQ(rig.synth.raw(41), 5000);
    Log sets;
    for (const std::string& line : rig.takeLog())
        if (line.rfind("set", 0) == 0) sets.push_back(line);
    EXPECT_EQ(sets, (Log{"set 41 0.5000", "set 41 0.7500"})) << "the first click of a double click changes nothing";
}

TEST_F(DepthTest, ADragOrAChangeFromOutsideForgetsTheStoredDepth) {
    rig.synth.setRaw(41, 5000);
    rig.idle();
    doubleClick();
    // The drag forgets 5000. Forty pixels from depth 0 give 0.0333, about raw 333, and the double
    // clicks then store and restore that value.
    drag(40);
    doubleClick();  // stores the dragged depth and sets zero
    EXPECT_EQ(rig.synth.raw(41), 0);
    doubleClick();
    EXPECT_NE(rig.synth.raw(41), 5000);
    EXPECT_NEAR(rig.synth.raw(41), 333, 1);

    rig.synth.setRaw(41, -3000);
    rig.idle();
    doubleClick();
    EXPECT_TRUE(depth->hasStoredValue());
    // A change from the synth clears the stored depth, so the next double click sets 0 instead of
    // restoring -3000.
    rig.synth.setRaw(41, 100);  // host automation
    rig.idle();
    EXPECT_FALSE(depth->hasStoredValue());
    doubleClick();
    EXPECT_EQ(rig.synth.raw(41), 0);
}

TEST_F(DepthTest, AWheelNotchIsOneStepOfTheDepth) {
    rig.wheel(kX, kMiddle, 1);
    // Only the sign of the distance counts: -2 still gives one nudge of -1, and each notch has its
    // own begin and end.
    rig.wheel(kX, kMiddle, -2);
    EXPECT_EQ(rig.takeLog(), (Log{"begin 41", "nudge 41 +1", "end 41", "begin 41", "nudge 41 -1", "end 41"}));
}

}  // namespace

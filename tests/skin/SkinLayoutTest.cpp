// The pages' texts against the editor's control rectangles: every label readable on the panel,
// none under a control, none cut off, and a label under every knob.
#include <gtest/gtest.h>

#include <cmath>

#include "BackPage.h"
#include "EditPage.h"
#include "SkinFonts.h"
#include "SkinLayout.h"

namespace {
using namespace skin;

// Builds the failure text for a mark, for example "Cutoff" at 120, 40 (30 x 9), so a failing check
// names the text and its ink box.
std::string describe(const TextMark& m) {
    return "\"" + m.text + "\" at " + std::to_string(m.ink.x) + ", " + std::to_string(m.ink.y) + " (" +
           std::to_string(m.ink.w) + " x " + std::to_string(m.ink.h) + ")";
}

// One case of the parametrised suite: draw paints the page onto a canvas, and controls returns the
// rectangles that the page's labels must keep clear of.
struct Page {
    const char* name;
    void (*draw)(SkinCanvas_c&);
    std::span<const SkinControl> (*controls)();
};

class SkinPage : public ::testing::TestWithParam<Page> {
protected:
    // Each test gets a new fixture, so every test paints its page afresh. ASSERT_TRUE ends the
    // test before drawing when the fonts did not load.
    void SetUp() override {
        ASSERT_TRUE(fonts.ok()) << fonts.error();
        GetParam().draw(canvas);
    }
    SkinFonts_c fonts{ZELKA_FONT_REGULAR, ZELKA_FONT_BOLD};
    SkinCanvas_c canvas{724, 282, 1, true, fonts};
};

TEST_P(SkinPage, LabelsKeepClearOfEveryControl) {
    for (const TextMark& m : canvas.marks()) {
        // Only labels are held clear of controls; texts of other roles may lie on them.
        if (m.role != TextRole::Label) continue;
        for (const SkinControl& c : GetParam().controls())
            EXPECT_FALSE(m.ink.intersects(c.box)) << describe(m) << " covers the control of tag " << c.tag;
    }
}

// Between the rack ears, whole, and not on top of each other.
TEST_P(SkinPage, TextsStayOnThePanelAndApart) {
    // The panel leaves 24 pixels on each side of the 724-wide canvas: 24 + 676 = 700, and 724 -
    // 700 = 24.
    const Box panel{24, 0, 676, 282};
    const auto& marks = canvas.marks();
    // Each pair of marks is compared once, because j starts after i.
    for (std::size_t i = 0; i < marks.size(); ++i) {
        EXPECT_TRUE(marks[i].ink.inside(panel)) << describe(marks[i]);
        for (std::size_t j = i + 1; j < marks.size(); ++j)
            EXPECT_FALSE(marks[i].ink.intersects(marks[j].ink)) << describe(marks[i]) << " and " << describe(marks[j]);
    }
}

// The name generator makes the instances read BothPages/SkinPage.X/Edit and .../Back.
INSTANTIATE_TEST_SUITE_P(BothPages, SkinPage,
                         ::testing::Values(Page{"Edit", drawEditPage, editPageControls},
                                           Page{"Back", drawBackPage, backPageControls}),
                         [](const auto& info) { return std::string(info.param.name); });

// Every knob has its name centred a few pixels below it.
TEST(SkinEditPage, EveryKnobHasALabelBelowIt) {
    SkinFonts_c fonts{ZELKA_FONT_REGULAR, ZELKA_FONT_BOLD};
    ASSERT_TRUE(fonts.ok()) << fonts.error();
    SkinCanvas_c canvas{724, 282, 1, true, fonts};
    drawEditPage(canvas);
    for (const SkinControl& c : editPageControls()) {
        if (c.kind != ControlKind::Knob) continue;
        bool found = false;
        for (const TextMark& m : canvas.marks()) {
            // For example, a knob whose box ends at y 100 passes with a label whose ink starts at
            // y 103 (gap 3) and whose ink centre lies within 1.5 pixels of the knob's x + 12.5.
            double centre = m.ink.x + m.ink.w / 2, gap = m.ink.y - c.box.bottom();
            if (m.role == TextRole::Label && std::abs(centre - (c.box.x + 12.5)) < 1.5 && gap >= 1 && gap <= 6)
                found = true;
        }
        EXPECT_TRUE(found) << "knob of tag " << c.tag;
    }
}

}  // namespace

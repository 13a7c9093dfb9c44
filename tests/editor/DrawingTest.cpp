// What the controls draw: the knob strip's frame for a value at 100% and 200%, redraws only on a
// change of the picture, and (when ZELKA_EDITOR_PICTURES names a folder) pictures of a page with
// every control in a few states, for looking at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "editor/CFileDialog3Pl.h"
#include "editor/CMIKnob.h"
#include "editor/CModDepthDisp.h"
#include "editor/COnLightPl.h"
#include "editor/COnOffButtonPl.h"
#include "editor/CRadioButtonPl.h"
#include "editor/CTouchAreaPl.h"
#include "editor/CVarDisplay.h"
#include "tests/editor/ControlRig.h"

namespace {

TEST(KnobDrawing, ShowsTheStripFrameOfItsValueAt100And200Percent) {
    struct Case {
        float v;
        // The frame index is 54v + 0.001 truncated, and column = frame / 11, row = frame % 11. For
        // example, 0.5 gives 27, which is column 2, row 5. A value of 1/108 gives 0.501, which is
        // frame 0. A value of 1/54 gives 1.001, which is frame 1, row 1.
        int column, row;  // frame trunc(54 v + 0.001) of 5 columns of 11 rows, column by column
    };
    const Case cases[] = {{0.f, 0, 0}, {1.f / 108.f, 0, 0}, {0.5f, 2, 5}, {1.f, 4, 10}, {1.f / 54.f, 0, 1}, {0.25f, 1, 2}};
    for (int scale : {1, 2}) {
        // At scale 2, shows() renders the frame at its zoom and compares against the 2x image.
        ControlRig rig(scale);
        auto strip = ControlRig::skin(5);
        // The knob is added to the page without an Edit, so setValue alone moves it.
        auto* knob = rig.page->add<CMIKnob>(gui::CRect::make(221, 24, 25, 25), nullptr, 11, strip);
        for (const Case& c : cases) {
            knob->setValue(c.v);
            EXPECT_TRUE(rig.shows(221, 24, *strip, {{c.column * 25.0, c.row * 25.0}}, 25, 25))
                << "value " << c.v << " at " << scale << "x";
        }
    }
}

TEST(ControlDrawing, RedrawsOnlyWhenThePictureChanges) {
    ControlRig rig;
    auto* knob = rig.page->add<CMIKnob>(gui::CRect::make(221, 24, 25, 25), nullptr, 11, ControlRig::skin(5));
    auto* display = rig.page->add<CVarDisplay>(gui::CRect::make(585, 139, 33, 11), nullptr, 52, &rig.synth);
    knob->setValue(0.5f);
    display->setText("12");
    // Rendering clears the dirty region, so the checks below see only new changes.
    rig.frame.render();
    // 0.51 gives 27.541, still frame 27. Resetting the same text also marks nothing.
    knob->setValue(0.51f);  // the same frame
    display->setText("12");
    EXPECT_FALSE(rig.frame.backBuffer().hasDirty());
    display->setText("13");
    EXPECT_TRUE(rig.frame.backBuffer().hasDirty());
    rig.frame.render();
    // 0.53 gives 28.621, which is frame 28, so a redraw is needed.
    knob->setValue(0.53f);  // the next frame
    EXPECT_TRUE(rig.frame.backBuffer().hasDirty());
}

// A page with every kind of control at its place, in two sets of states.
void buildPage(ControlRig& rig) {
    const gui::CColor text{204, 219, 237, 255};
    auto strip = ControlRig::skin(5);
    // Each row is {tag, x, y} for a 25 x 25 knob.
    const int knobs[][3] = {{8, 70, 66}, {9, 70, 170}, {61, 120, 66}, {11, 221, 24}, {12, 271, 24}, {48, 321, 24},
                            {50, 637, 128}, {64, 537, 232}, {65, 587, 232}, {66, 637, 232}, {62, 120, 171}};
    for (const auto& k : knobs)
        rig.attach(k[0], std::make_unique<CMIKnob>(gui::CRect::make(k[1], k[2], 25, 25), nullptr, k[0], strip));
    rig.attach(10, std::make_unique<CRadioButtonPl>(gui::CRect::make(215, 65, 88, 12), nullptr, 10, 4, 1, true, ControlRig::skin(8)),
               Edit::kRadio);
    // Seven depth displays stack 11 pixels apart from y 23. Even ones show plain depths, and odd
    // ones show semitones over 48.
    for (int i = 0; i < 7; ++i) {
        auto* d = rig.attach(41 + i, std::make_unique<CModDepthDisp>(gui::CRect::make(523, 23 + 11 * i, 36, 11), nullptr, 41 + i),
                             Edit::kDepth);
        d->setFontColour(text);
        d->setPitchRange(i % 2 == 0 ? 0 : 48);
    }
    rig.attach(51, std::make_unique<COnOffButtonPl>(gui::CRect::make(587, 123, 30, 12), nullptr, 51, ControlRig::skin(10), 4));
    rig.attach(52, std::make_unique<CVarDisplay>(gui::CRect::make(585, 139, 33, 11), nullptr, 52, &rig.synth))->setFontColour(text);
    rig.attach(107, std::make_unique<COnLightPl>(gui::CRect::make(531, 226, 7, 7), nullptr, 107, ControlRig::skin(12)));
    // The touch area and the file dialog get no Edit, so the raw values never reach them.
    rig.page->add<CTouchAreaPl>(gui::CRect::make(48, 250, 205, 25), nullptr, 69, &rig.synth, 51, 0, 0);
    rig.page->add<CFileDialog3Pl>(gui::CRect::make(270, 238, 15, 13), nullptr, 91, &rig.synth);
}

TEST(ControlDrawing, PicturesOfAPageInTwoStates) {
    const char* folder = std::getenv("ZELKA_EDITOR_PICTURES");
    // An empty or unset variable skips the test, so normal runs write no files.
    if (folder == nullptr || *folder == 0) GTEST_SKIP() << "set ZELKA_EDITOR_PICTURES to a folder to get the pictures";
    for (int scale : {1, 2}) {
        ControlRig rig(scale);
        buildPage(rig);
        rig.idle();
        ASSERT_TRUE(rig.frame.writePng(std::string(folder) + "/controls-a@" + std::to_string(scale) + "x.png"));
        // Each row is {tag, raw}. The idle pass after setting them refreshes the changed Edits.
        const int raw[][2] = {{8, 127}, {9, 32}, {61, 100}, {11, 400}, {12, 127}, {48, 45}, {50, 10}, {64, 0},
                              {65, 127}, {66, 64}, {62, 1}, {10, 2}, {41, 10000}, {42, 1250}, {43, -4000},
                              {44, -10000}, {51, 3}, {52, -48}, {107, 0}};
        for (const auto& r : raw) rig.synth.setRaw(r[0], r[1]);
        rig.idle();
        ASSERT_TRUE(rig.frame.writePng(std::string(folder) + "/controls-b@" + std::to_string(scale) + "x.png"));
    }
}

}  // namespace

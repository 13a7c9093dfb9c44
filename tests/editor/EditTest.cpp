// The Edit records: the default position, what attaching does, what each kind sends, the refresh,
// and the pages that hold the controls.
#include <gtest/gtest.h>

#include "editor/CMIKnob.h"
#include "editor/CVarDisplay.h"
#include "tests/editor/ControlRig.h"

using Log = std::vector<std::string>;

namespace {

// The position is ln((e^c - 1) t + 1) / c, with t = (def - min) / (max - min). For example, 1040
// gives t = 1000 / 19960 = 0.0501. A curve within 0.01 of zero is treated as straight, and an
// empty range gives 0.5.
TEST(Edit, TheDefaultPositionFollowsTheCurveOfTheEntry) {
    struct Case {
        int min, max, def;
        float curve;
        float position;
    };
    const Case cases[] = {
        {0, 127, 64, 0.f, 64.f / 127.f},
        {-10000, 10000, 0, 0.f, 0.5f},
        {40, 20000, 20000, 4.f, 1.f},
        {40, 20000, 1040, 4.f, 0.3260865f},   // ln((e^4 - 1) 0.0501 + 1) / 4
        {0, 1000, 250, -2.f, 0.1217791f},     // ln((e^-2 - 1) 0.25 + 1) / -2
        {0, 1000, 250, 0.005f, 0.25f},        // a curve within 0.01 is straight
        {5, 5, 5, 0.f, 0.5f},                 // no range
    };
    for (const Case& c : cases)
        EXPECT_NEAR(Edit::defaultPosition(c.min, c.max, c.def, c.curve), c.position, 1e-5) << c.min << ".." << c.max;
}

TEST(Edit, AttachingAddsTheControlWithItsDefaultAndTheSynthsValueAndText) {
    ControlRig rig;
    rig.synth.setRaw(52, 12);
    const long added = CModulFramePl::addedViewCount();
    // Attaching adds exactly one view to the page and makes the Edit its listener.
    auto* display = rig.attach(52, std::make_unique<CVarDisplay>(gui::CRect::make(585, 139, 33, 11), nullptr, 52, &rig.synth));
    EXPECT_EQ(CModulFramePl::addedViewCount(), added + 1);
    EXPECT_TRUE(rig.page->containsView(display));
    EXPECT_EQ(display->getListener(), &rig.edit(52));
    // The default is 0 within -48..48. The raw value 12 becomes (12 + 48) / 96.
    EXPECT_FLOAT_EQ(display->getDefaultValue(), 0.5f);
    EXPECT_FLOAT_EQ(display->getValue(), 60.f / 96.f);
    EXPECT_EQ(display->displayText(), "12");
    EXPECT_EQ(rig.edit(52).kind(), Edit::kOther);
    EXPECT_TRUE(rig.edit(52).inUse());
    EXPECT_FALSE(rig.edit(53).inUse());
}

// For a wheel notch, plain and depth kinds nudge, a radio group sends a set of its current value,
// and the no-control kind sends nothing. The 24-pixel drag moving the value by 0.1 implies 240
// pixels for the full range.
TEST(Edit, WhatEachKindSendsForAStepAndForAValue) {
    struct Case {
        int kind;
        Log wheel;  // a wheel notch up
        Log drag;   // a drag 24 px up (linear knob)
    };
    const Case cases[] = {
        {Edit::kOther, {"nudge 8 +1"}, {"set 8 0.1000"}},
        {Edit::kDepth, {"nudge 8 +1"}, {"set 8 0.1000"}},
        {Edit::kRadio, {"set 8 0.0000"}, {"set 8 0.1000"}},  // a radio group takes no steps
        {Edit::kNoControl, {}, {}},
    };
    for (const Case& c : cases) {
        ControlRig rig;
        rig.synth.setRaw(8, 0);
        auto* knob = rig.attach(8, std::make_unique<CMIKnob>(gui::CRect::make(70, 66, 25, 25), nullptr, 8, nullptr), c.kind);
        // A linear knob turns the drag straight up into a vertical change of value.
        knob->setCircular(false);
        rig.takeLog();
        // Begin, end and touch entries are dropped, so only what was sent is compared.
        auto sent = [&] {
            Log out;
            for (const std::string& s : rig.takeLog())
                if (s.rfind("begin", 0) != 0 && s.rfind("end", 0) != 0 && s.rfind("touch", 0) != 0) out.push_back(s);
            return out;
        };
        rig.wheel(80, 80, 1);
        EXPECT_EQ(sent(), c.wheel) << "kind " << c.kind;
        // Resetting the raw value and refreshing makes each drag start from 0.
        rig.synth.setRaw(8, 0);
        rig.idle();
        rig.press(80, 80);
        rig.move(80, 56);
        rig.release(80, 56);
        EXPECT_EQ(sent(), c.drag) << "kind " << c.kind;
    }
}

TEST(Edit, ATouchOffersTheEntryToControllerLearn) {
    ControlRig rig;
    rig.attach(11, std::make_unique<CMIKnob>(gui::CRect::make(221, 24, 25, 25), nullptr, 11, nullptr));
    rig.takeLog();
    // A right click touches the entry too, and the touch comes before anything else.
    rig.click(233, 36, gui::kRButton);
    EXPECT_EQ(rig.takeLog().front(), "touch 11");
}

TEST(Edit, AnEntryOfNoneShowsDashesAndADetachedEditLeavesItsControlAlone) {
    ControlRig rig;
    // An entry of -1 means none, and the display shows dashes.
    rig.edit(52).registerEntry(52, -1, &rig.synth, rig.page);
    auto* display = rig.edit(52).attach(
        std::make_unique<CVarDisplay>(gui::CRect::make(585, 139, 33, 11), nullptr, 52, &rig.synth), Edit::kOther);
    EXPECT_EQ(display->displayText(), "- - -");

    rig.edit(52).registerEntry(52, 52, &rig.synth, rig.page);
    rig.edit(52).attach(std::make_unique<CVarDisplay>(gui::CRect::make(585, 139, 33, 11), nullptr, 52, &rig.synth),
                        Edit::kOther);
    // After the detach and the page's removal of the control, the refresh for entry 52 has no
    // control to update.
    rig.edit(52).detach();
    rig.page->removeAll();
    rig.synth.setRaw(52, 30);
    rig.idle();  // refreshes the detached Edit: nothing to touch
    EXPECT_EQ(rig.edit(52).control(), nullptr);
}

// containsView looks inside nested containers, and a view never added to the page is not found.
TEST(ModulFrame, FindsViewsInNestedContainers) {
    CModulFramePl page(gui::CRect(0, 0, 100, 100), nullptr, "MainBackFrame");
    auto* inner = page.add<gui::CViewContainer>(gui::CRect(10, 10, 50, 50));
    auto* deep = inner->add<gui::CView>(gui::CRect(0, 0, 5, 5));
    gui::CView outside(gui::CRect(0, 0, 5, 5));
    EXPECT_TRUE(page.containsView(inner));
    EXPECT_TRUE(page.containsView(deep));
    EXPECT_FALSE(page.containsView(&outside));
    EXPECT_EQ(page.getName(), "MainBackFrame");
}

}  // namespace

// The instrument's editor on a real synth in this process, without a window: gestures as synthetic
// events on the offscreen frame, the parameters they reach, what the host is told, the refresh of
// the controls from the synth, and pictures of both pages against stored references.
#include <gtest/gtest.h>

#include <cairo.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "editor/CControlPl.h"
#include "editor/CMenuWithSub.h"
#include "editor/CModDepthDisp.h"
#include "editor/CModulFramePl.h"
#include "editor/CValueReadout.h"
#include "editor/ZelkaEditor.h"
#include "editor/gui/CFrame.h"
#include "editor/gui/CPopupMenuView.h"
#include "platform/SettingsStore.h"
#include "shell/Zelka.h"
#include "tests/common/ImageCompare.h"
#include "tests/editor/ZelkaEditorFixture.h"

namespace {

using namespace zelka_editor_test;
using ZelkaEditorTest = ZelkaEditorFixture;

// Linear knob movement: 120 px up from 0 is half the range, a tenth of that with Shift.
TEST_F(ZelkaEditorTest, AKnobDragFollowsTheLinearModeAndFineAdjustment) {
    ASSERT_TRUE(editor->setKnobMode(2));
    EXPECT_GE(value(98), 0.5f) << "the host's linear mode is stored in Cir/Lin Knob Movement";
    struct Case {
        std::uint32_t modifiers;
        float expected;
    };
    for (const Case& c : {Case{0, 0.5f}, Case{gui::kShift, 0.05f}}) {
        hostSet(kCutoff, 0.0f);
        editor->idle();
        drag(centre(kCutoff), -120, c.modifiers);
        EXPECT_NEAR(value(kCutoff), c.expected, 0.01f) << "modifiers " << c.modifiers;
    }
}

// Circular movement follows the angle around the knob and never jumps across the gap at the bottom.
TEST_F(ZelkaEditorTest, ACircularKnobDoesNotJumpAcrossTheBottomGap) {
    ASSERT_TRUE(editor->setKnobMode(0));
    hostSet(kCutoff, 0.0f);
    editor->idle();
    const gui::CPoint c = centre(kCutoff);
    press({c.x - 10, c.y + 6});               // low left: near the minimum
    move({c.x - 2, c.y + 12});                // into the gap
    move({c.x + 10, c.y + 6});                // low right: near the maximum, across the gap
    release({c.x + 10, c.y + 6});
    EXPECT_LT(value(kCutoff), 0.3f);
    hostSet(kCutoff, 0.0f);
    editor->idle();
    press({c.x - 10, c.y + 6});
    move({c.x, c.y - 12});                    // straight up: the middle of the sweep
    release({c.x, c.y - 12});
    EXPECT_NEAR(value(kCutoff), 150.0f / 330.0f, 0.03f);
}

// Control-click restores the default; a wheel notch is one step of the parameter.
TEST_F(ZelkaEditorTest, ControlClickRestoresTheDefaultAndAWheelNotchIsOneStep) {
    const EditorSynth_c::EntryDescription_c d = zelka.editorSynth().describeEntry(kCutoff);
    hostSet(kCutoff, 0.2f);
    editor->idle();
    click(centre(kCutoff), gui::kLButton | gui::kControl);
    const float expectedDefault = static_cast<float>(d.defaultValue - d.minimum) / static_cast<float>(d.maximum - d.minimum);
    EXPECT_NEAR(value(kCutoff), expectedDefault, 0.002f);
    // One notch is the parameter's own step, whatever the distance of the notch.
    const gui::CPoint p = centre(kCutoff);
    for (double distance : {1.0, -3.0}) {
        hostSet(kCutoff, 0.5f);
        editor->idle();
        frame->dispatch(gui::Event::wheelAt(p.x, p.y, distance));
        const float byWheel = value(kCutoff);
        hostSet(kCutoff, 0.5f);
        zelka.nudgeParameter(kCutoff, distance > 0 ? 1 : -1);
        EXPECT_EQ(byWheel, value(kCutoff)) << "distance " << distance;
        EXPECT_NE(byWheel, 0.5f);
    }
}

// The glide mode button steps OFF, HELD, ON, BEND and back with the left button, backwards with the
// right; the filter type group picks the button under the mouse.
TEST_F(ZelkaEditorTest, TheGlideModeButtonAndTheFilterTypeGroupStepThroughTheirChoices) {
    hostSet(kGlideMode, 0.0f);
    editor->idle();
    auto mode = [&] {
        std::string text = zelka.editorSynth().getParameterText(kGlideMode);
        text.erase(0, text.find_first_not_of(' '));
        text.erase(text.find_last_not_of(' ') + 1);
        return text;
    };
    std::vector<std::string> seen;
    for (int i = 0; i < 4; ++i) {
        click(centre(kGlideMode));
        seen.push_back(mode());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"Held", "On", "Bend", "Off"}));
    click(centre(kGlideMode), gui::kRButton);
    EXPECT_EQ(mode(), "Bend");

    const gui::CRect types = rectOf(kFilterType);
    for (int button : {3, 0, 2, 1}) {
        click({types.left + types.getWidth() * (button + 0.5) / 4, types.top + types.getHeight() / 2});
        EXPECT_NEAR(value(kFilterType), button / 3.0f, 0.01f) << "button " << button;
    }
}

// The depth display: a drag above its middle, the double-click toggle, both text formats.
TEST_F(ZelkaEditorTest, TheDepthDisplayDragsTogglesAndShowsSemitonesForPitch) {
    hostSet(kDepth1, 0.5f);
    editor->idle();
    const gui::CPoint mid = centre(kDepth1);
    drag(mid, -40);
    EXPECT_NEAR(value(kDepth1), 0.5f + (2 * 40 - 30) * 0.00066666666f * 0.5f, 0.0015f);
    auto* depth = dynamic_cast<CModDepthDisp*>(editor->controlOf(kDepth1));
    ASSERT_NE(depth, nullptr);
    const float dragged = value(kDepth1);
    auto doubleClick = [&] {
        press(mid);
        release(mid);
        press(mid);  // within the double-click time
        release(mid);
        now += 500;
    };
    doubleClick();
    EXPECT_NEAR(value(kDepth1), 0.5f, 0.002f) << "zero depth";
    doubleClick();
    EXPECT_NEAR(value(kDepth1), dragged, 0.002f) << "the depth before";

    hostSet(kDepth1, 0.75f);
    editor->idle();
    EXPECT_EQ(depth->getPitchRange(), 0);
    EXPECT_EQ(depth->depthText(depth->getCurrent()), "0.5000");
    // A pitch destination: semitones and cents.
    zelka.setParameterFromText(kDestination1, "Osc 1 Pitch");
    editor->idle();
    EXPECT_EQ(depth->getPitchRange(), 48);
    EXPECT_EQ(depth->depthText(depth->getCurrent()), "24:00");
}

// The lamp lights while Chorus Wet is above 0; many changes between two idle passes refresh every
// control once.
TEST_F(ZelkaEditorTest, TheControlsFollowTheSynthAtTheNextIdlePass) {
    hostSet(kChorusWet, 0.0f);
    editor->idle();
    gui::CControl* lamp = editor->controlOf(kChorusLamp);
    ASSERT_NE(lamp, nullptr);
    EXPECT_EQ(lamp->getValue(), 0.0f);
    hostSet(kChorusWet, 0.4f);
    EXPECT_EQ(lamp->getValue(), 0.0f) << "redrawn before the idle pass";
    editor->idle();
    EXPECT_GT(lamp->getValue(), 0.0f);

    for (int round = 0; round < 100; ++round) hostSet(round % 67, (round % 7) / 7.0f);
    editor->idle();
    for (int e : {0, 8, 11, 12, 25, 48, 50, 61, 62, 64, 65, 66}) {
        gui::CControl* c = editor->controlOf(e);
        if (c == nullptr) continue;
        if (dynamic_cast<gui::COptionMenu*>(c) != nullptr) continue;  // menus show positions
        EXPECT_NEAR(c->getValue(), value(e), 1e-6f) << "entry " << e;
    }
    const std::uint64_t painted = frame->stats().paintedRects;
    editor->idle();
    EXPECT_EQ(frame->stats().paintedRects, painted) << "a pass without changes repaints";
}

// A gesture tells the host: begin edit, the values, end edit, in that order.
TEST_F(ZelkaEditorTest, AGestureIsReportedToTheHostAsBeginValuesEnd) {
    ASSERT_TRUE(editor->setKnobMode(2));
    hostSet(kCutoff, 0.2f);
    editor->idle();
    {
        std::lock_guard<std::mutex> guard(gEdits.mutex);
        gEdits.calls.clear();
    }
    drag(centre(kCutoff), -30);
    std::lock_guard<std::mutex> guard(gEdits.mutex);
    ASSERT_GE(gEdits.calls.size(), 3u);
    EXPECT_EQ(std::get<0>(gEdits.calls.front()), vst::audioMasterBeginEdit);
    EXPECT_EQ(std::get<0>(gEdits.calls.back()), vst::audioMasterEndEdit);
    for (std::size_t i = 1; i + 1 < gEdits.calls.size(); ++i) {
        EXPECT_EQ(std::get<0>(gEdits.calls[i]), vst::audioMasterAutomate);
        EXPECT_EQ(std::get<1>(gEdits.calls[i]), kCutoff);
    }
    EXPECT_EQ(std::get<1>(gEdits.calls.front()), kCutoff);
}

// While a knob or a depth display is dragged, wheeled or stepped, a readout beside it shows the value
// with its unit, and a moment after the gesture it goes. Menus, buttons and host automation show none.
TEST_F(ZelkaEditorTest, AValueReadoutFollowsAnEditAndGoesAMomentAfter) {
    ASSERT_TRUE(editor->setKnobMode(2));
    hostSet(kCutoff, 0.3f);
    editor->idle();
    CValueReadout* readout = editor->readout();
    ASSERT_NE(readout, nullptr);
    EXPECT_FALSE(readout->isShown());

    const gui::CPoint knob = centre(kCutoff);
    press(knob);
    move({knob.x, knob.y - 30});
    editor->idle();
    ASSERT_TRUE(readout->isShown());
    std::string shown = zelka.getEditor() != nullptr ? readout->getText() : "";
    char display[64] = {};
    plugin.getAeffect()->dispatcher(plugin.getAeffect(), vst::effGetParamDisplay, kCutoff, 0, display, 0.0f);
    std::string expected = display;
    expected = expected.substr(expected.find_first_not_of(' '));
    EXPECT_EQ(shown, expected + " Hz");
    EXPECT_LE(readout->getViewSize().bottom, rectOf(kCutoff).top) << "above the knob";
    const std::string golden = std::string(ZELKA_SOURCE_DIR) + "/tests/editor/golden/";
    ImageCompareResult picture = compareSurfaceToPng(frame->render(), golden + "readout-1x.png");
    EXPECT_TRUE(picture.match) << picture.message;
    move({knob.x, knob.y - 60});
    editor->idle();
    EXPECT_NE(readout->getText(), shown) << "follows the drag";
    release({knob.x, knob.y - 60});
    now += SynthEditor_c::kReadoutLingerMs - 100;
    editor->idle();
    EXPECT_TRUE(readout->isShown()) << "gone at once";
    now += 200;
    editor->idle();
    EXPECT_FALSE(readout->isShown());

    // A wheel notch on the first depth display.
    const gui::CPoint depth = centre(kDepth1);
    frame->dispatch(gui::Event::wheelAt(depth.x, depth.y, 1));
    editor->idle();
    EXPECT_TRUE(readout->isShown());
    EXPECT_GE(readout->getViewSize().top, 0);
    now += SynthEditor_c::kReadoutLingerMs + 100;
    editor->idle();
    EXPECT_FALSE(readout->isShown());

    // No readout for a menu's choice, a button, or the host's automation.
    click(centre(kGlideMode));
    hostSet(kCutoff, 0.9f);
    editor->idle();
    EXPECT_FALSE(readout->isShown());
}

// Alt+Shift on SAVE saves the sound over the preset file it was loaded from, with no dialog; the
// right arrow key (from the host or our window) steps to the next preset.
TEST_F(ZelkaEditorTest, AltShiftOnSaveOverwritesTheLoadedPresetFile) {
    char folder[] = "/tmp/zelka-quick-save-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/mine.fxp";
    zelka.setParameterFromText(92, path.c_str());  // "Preset Save Path": the sound is written there
    zelka.setParameterFromText(91, path.c_str());  // "Preset Load Path": and loaded back from it
    auto read = [&] {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        std::vector<unsigned char> bytes(65536);
        bytes.resize(f != nullptr ? std::fread(bytes.data(), 1, bytes.size(), f) : 0);
        if (f != nullptr) std::fclose(f);
        return bytes;
    };
    const std::vector<unsigned char> saved = read();
    ASSERT_FALSE(saved.empty());
    hostSet(kCutoff, value(kCutoff) > 0.5f ? 0.1f : 0.9f);
    click(centre(92), gui::kLButton | gui::kAlt | gui::kShift);
    EXPECT_NE(read(), saved) << "the file was not written again";
    std::remove(path.c_str());
    ::rmdir(folder);
}

// Both pages as the default sound shows them, against stored pictures (small differences allowed).
TEST_F(ZelkaEditorTest, BothPagesLookAsStored) {
    editor->idle();
    ImageCompareOptions options;
    const std::string golden = std::string(ZELKA_SOURCE_DIR) + "/tests/editor/golden/";
    ImageCompareResult edit = compareSurfaceToPng(frame->renderAll(), golden + "edit-page-1x.png", options);
    EXPECT_TRUE(edit.match) << edit.message;
    editor->togglePage();
    EXPECT_TRUE(editor->isBackShown());
    ImageCompareResult back = compareSurfaceToPng(frame->renderAll(), golden + "back-page-1x.png", options);
    EXPECT_TRUE(back.match) << back.message;
    // The back page's areas flip back; a reopened editor starts on the edit page.
    click(centre(97));
    EXPECT_FALSE(editor->isBackShown());
    editor->togglePage();
    editor->close();
    ASSERT_TRUE(editor->openOffscreen());
    EXPECT_FALSE(editor->isBackShown());
    frame = editor->frame();
}

// ---- The 200 % zoom.

class ZelkaZoomTest : public ZelkaEditorFixture {
protected:
    void TearDown() override {
        editor->setZoom(1);  // the choice is stored: the next test starts at 100 % again
        ZelkaEditorFixture::TearDown();
    }
    void reopen() {
        editor->close();
        ASSERT_TRUE(editor->openOffscreen());
        frame = editor->frame();
        frame->setClock([this] { return now; });
    }
    // Every control of both pages with its rectangle in frame coordinates.
    std::vector<std::pair<gui::CView*, gui::CRect>> controls() {
        std::vector<std::pair<gui::CView*, gui::CRect>> all;
        for (CModulFramePl* page : {editor->editPage(), editor->backPage()})
            for (int i = 0; i < page->getNbViews(); ++i) {
                gui::CView* v = page->getView(i);
                all.emplace_back(v, gui::CRect(v->getViewSize().getTopLeft(), v->getViewSize().getSize()));
            }
        return all;
    }
};

// At 200 % the panel is twice the size in every direction, drawn from the 2x skin, and looks as stored.
TEST_F(ZelkaZoomTest, BothPagesAt200PercentLookAsStored) {
    editor->setZoom(2);
    int width = 0, height = 0;
    ASSERT_TRUE(editor->getSize(width, height));
    EXPECT_EQ(width, 1448);
    EXPECT_EQ(height, 564);
    EXPECT_EQ(frame->getZoom(), 2) << "an open panel changes its zoom at once";
    reopen();
    editor->idle();
    const std::string golden = std::string(ZELKA_SOURCE_DIR) + "/tests/editor/golden/";
    cairo_surface_t* page = frame->renderAll();
    EXPECT_EQ(cairo_image_surface_get_width(page), 1448);
    ImageCompareResult edit = compareSurfaceToPng(page, golden + "edit-page-2x.png");
    EXPECT_TRUE(edit.match) << edit.message;
    editor->togglePage();
    ImageCompareResult back = compareSurfaceToPng(frame->renderAll(), golden + "back-page-2x.png");
    EXPECT_TRUE(back.match) << back.message;
}

// Every control's hit area at 200 % is exactly twice its area at 100 %: the layout is the same in
// logical pixels, and both device pixels of a 100 % pixel (the window divides by the zoom) find the
// control that the 100 % pixel found, at the edges of every control and just outside them.
TEST_F(ZelkaZoomTest, EveryHitAreaDoublesExactly) {
    auto probePoints = [](const gui::CRect& r) {
        const double cx = std::floor((r.left + r.right) / 2), cy = std::floor((r.top + r.bottom) / 2);
        return std::vector<gui::CPoint>{{r.left, cy},  {r.right - 1, cy},  {cx, r.top},     {cx, r.bottom - 1},
                                        {r.left - 1, cy}, {r.right, cy}, {cx, r.top - 1}, {cx, r.bottom}};
    };
    // For each page and control: which child each probe point finds (its index on the page, -1 none).
    auto survey = [&](double subPixel) {
        std::vector<int> found;
        for (CModulFramePl* page : {editor->editPage(), editor->backPage()})
            for (int i = 0; i < page->getNbViews(); ++i)
                for (const gui::CPoint& q : probePoints(page->getView(i)->getViewSize())) {
                    gui::CView* v = page->getViewAt({q.x + subPixel, q.y + subPixel});
                    int index = -1;
                    for (int k = 0; k < page->getNbViews(); ++k)
                        if (page->getView(k) == v) index = k;
                    found.push_back(index);
                }
        return found;
    };
    const auto layout100 = controls();
    const std::vector<int> at100 = survey(0);
    editor->setZoom(2);
    reopen();
    ASSERT_EQ(controls().size(), layout100.size());
    for (std::size_t i = 0; i < layout100.size(); ++i) EXPECT_EQ(controls()[i].second, layout100[i].second) << i;
    EXPECT_EQ(survey(0), at100) << "device pixel 2q";
    EXPECT_EQ(survey(0.5), at100) << "device pixel 2q + 1";
}

// The back page's switch changes the zoom while the editor is open and keeps the choice; a host's
// announced scale counts only while the user has made none.
TEST_F(ZelkaZoomTest, TheBackPageSwitchChangesAndKeepsTheZoom) {
    editor->togglePage();
    click({330 + 52, 259 + 6});  // "200%"
    editor->idle();
    EXPECT_EQ(frame->getZoom(), 2);
    EXPECT_EQ(editor->getZoom(), 2);
    editor->setContentScale(1.0f);  // the user chose: the host's scale does not undo it
    EXPECT_EQ(editor->getZoom(), 2);
    // In logical coordinates nothing moved: "100%" is where it was.
    click({330 + 17, 259 + 6});
    editor->idle();
    EXPECT_EQ(frame->getZoom(), 1);
}

// A right-click on the logo offers 100 % and 200 %: the way back from 200 % inside the panel in a host
// that ignores the resize request (this host answers nothing); a left click still flips the page.
TEST_F(ZelkaZoomTest, ARightClickOnTheLogoOffersTheTwoZooms) {
    editor->setZoom(2);
    reopen();
    const gui::CPoint logo = centre(69);
    click(logo, gui::kRButton);
    auto* popup = dynamic_cast<gui::CPopupMenuView*>(frame->getOverlay());
    ASSERT_NE(popup, nullptr) << "no menu";
    EXPECT_FALSE(editor->isBackShown());
    const gui::CRect first = popup->getEntryRect(0, 0);
    click({first.left + first.getWidth() / 2, first.top + first.getHeight() / 2});  // "100 %"
    editor->idle();
    EXPECT_EQ(editor->getZoom(), 1);
    EXPECT_EQ(frame->getZoom(), 1);
    click(logo);
    EXPECT_TRUE(editor->isBackShown());
}

// Without a choice of the user's, a JUCE host's announced scale zooms the open panel, and the back
// page's switch shows the zoom it took.
TEST_F(ZelkaZoomTest, AHostsScaleMovesTheSwitchWithTheZoom) {
    SettingsStore_c::morvane().remove("ZelkaEditorZoom");
    editor->togglePage();
    editor->setContentScale(2.0f);
    EXPECT_EQ(frame->getZoom(), 2);
    const gui::CView* zoomSwitch = editor->backPage()->getViewAt({330 + 52, 259 + 6});
    ASSERT_NE(dynamic_cast<const gui::CControl*>(zoomSwitch), nullptr);
    EXPECT_EQ(static_cast<const gui::CControl*>(zoomSwitch)->getValue(), 1.0f) << "the switch still shows 100%";
}

}  // namespace

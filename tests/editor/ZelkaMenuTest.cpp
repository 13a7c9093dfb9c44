// The editor's menus on a real synth in this process: the names they show, choosing with the mouse,
// the wheel and the keys, the bank and program lines, and controller learning from the panel.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstring>
#include <string>

#include "editor/CMenuFileList.h"
#include "editor/CMenuWithSub.h"
#include "editor/gui/CPopupMenuView.h"
#include "editor/gui/VirtualKey.h"
#include "midi/ECS2.h"
#include "tests/common/ImageCompare.h"
#include "tests/editor/ZelkaEditorFixture.h"

namespace {

using namespace zelka_editor_test;

constexpr int kLfoWave = 29;
constexpr int kProgram = 73;
constexpr int kControllerMode = 70;
constexpr int kSource1 = 77;

class ZelkaMenuTest : public ZelkaEditorFixture {
protected:
    gui::CPopupMenuView* popup() { return dynamic_cast<gui::CPopupMenuView*>(frame->getOverlay()); }
    gui::COptionMenu* menu(int tag) { return dynamic_cast<gui::COptionMenu*>(editor->controlOf(tag)); }
    // Opens the tag's menu and clicks its entry index.
    void choose(int tag, int index) {
        click(centre(tag));
        ASSERT_NE(popup(), nullptr) << "tag " << tag;
        const gui::CRect r = popup()->getEntryRect(0, index);
        click({r.left + r.getWidth() / 2, r.top + r.getHeight() / 2});
    }
    void key(int virtualKey) { frame->dispatch(gui::Event::key(gui::EventType::KeyDown, 0, virtualKey)); }
    // One control change through the host's audio calls (learning happens there).
    void controller(int channel, int number, int valueByte) {
        vst::VstMidiEvent event{};
        event.type = vst::kVstMidiType;
        event.byteSize = sizeof event;
        const char bytes[3] = {static_cast<char>(0xB0 | channel), static_cast<char>(number), static_cast<char>(valueByte)};
        std::memcpy(event.midiData, bytes, 3);
        struct {
            vst::int32 numEvents;
            vst::intptr reserved;
            vst::VstEvent* events[2];
        } list = {1, 0, {reinterpret_cast<vst::VstEvent*>(&event), nullptr}};
        vst::AEffect* e = plugin.getAeffect();
        e->dispatcher(e, vst::effProcessEvents, 0, 0, &list, 0.0f);
        float left[256], right[256];
        float* outs[2] = {left, right};
        e->processReplacing(e, nullptr, outs, 256);
    }
    std::vector<std::tuple<int, int, float>> edits() {
        std::lock_guard<std::mutex> guard(gEdits.mutex);
        return gEdits.calls;
    }
    void clearEdits() {
        std::lock_guard<std::mutex> guard(gEdits.mutex);
        gEdits.calls.clear();
    }
};

// The LFO 1 wave menu shows its names without trailing spaces; the third entry is 2 / (max - min),
// reported to the host as begin edit, the value, end edit.
TEST_F(ZelkaMenuTest, TheWaveMenuShowsTrimmedNamesAndChoosesByEntry) {
    gui::COptionMenu* waves = menu(kLfoWave);
    ASSERT_NE(waves, nullptr);
    ASSERT_GT(waves->getNbEntries(), 3);
    for (int i = 0; i < waves->getNbEntries(); ++i) {
        const std::string& title = waves->getEntry(i)->title;
        EXPECT_FALSE(title.empty()) << i;
        EXPECT_NE(title.back(), ' ') << "entry " << i << ": \"" << title << "\"";
    }
    const EditorSynth_c::EntryDescription_c d = zelka.editorSynth().describeEntry(kLfoWave);
    clearEdits();
    choose(kLfoWave, 2);
    EXPECT_EQ(frame->getOverlay(), nullptr);
    EXPECT_NEAR(value(kLfoWave), 2.0f / static_cast<float>(d.maximum - d.minimum), 1e-6f);
    EXPECT_EQ(waves->getDisplayText(), waves->getEntry(2)->title);
    const auto calls = edits();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(std::get<0>(calls[0]), vst::audioMasterBeginEdit);
    EXPECT_EQ(std::get<0>(calls[1]), vst::audioMasterAutomate);
    EXPECT_EQ(std::get<1>(calls[1]), kLfoWave);
    EXPECT_EQ(std::get<0>(calls[2]), vst::audioMasterEndEdit);
}

// A wheel notch moves to the next entry; at either end it reports the value that stays.
TEST_F(ZelkaMenuTest, AWheelNotchStepsThroughTheEntries) {
    const EditorSynth_c::EntryDescription_c d = zelka.editorSynth().describeEntry(kLfoWave);
    const float step = 1.0f / static_cast<float>(d.maximum - d.minimum);
    const gui::CPoint p = centre(kLfoWave);
    hostSet(kLfoWave, 0.0f);
    editor->idle();
    frame->dispatch(gui::Event::wheelAt(p.x, p.y, 1));
    EXPECT_NEAR(value(kLfoWave), step, 1e-6f);
    frame->dispatch(gui::Event::wheelAt(p.x, p.y, -1));
    clearEdits();
    frame->dispatch(gui::Event::wheelAt(p.x, p.y, -1));  // at the first entry already
    EXPECT_EQ(value(kLfoWave), 0.0f);
    const auto calls = edits();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(std::get<2>(calls[1]), 0.0f) << "the unchanged value is reported";
    hostSet(kLfoWave, 1.0f);
    editor->idle();
    frame->dispatch(gui::Event::wheelAt(p.x, p.y, 1));
    EXPECT_EQ(value(kLfoWave), 1.0f);
}

// Escape and a click outside close the pop-up without a change; the keys reach every entry of a long
// list (30 waves in columns) one by one.
TEST_F(ZelkaMenuTest, EscapeAndOutsideChangeNothingAndTheKeysReachEveryEntry) {
    hostSet(kLfoWave, 0.0f);
    editor->idle();
    clearEdits();
    click(centre(kLfoWave));
    key(gui::kVKeyEscape);
    click(centre(kLfoWave));
    click({700, 5});
    EXPECT_EQ(frame->getOverlay(), nullptr);
    EXPECT_FALSE(frame->isPointerGrabbed());
    EXPECT_TRUE(edits().empty());
    EXPECT_EQ(value(kLfoWave), 0.0f);

    gui::COptionMenu* waves = menu(0);  // oscillator 1's first wave: the 30 waves
    ASSERT_NE(waves, nullptr);
    ASSERT_EQ(waves->getNbEntries(), 30);
    click(centre(0));
    ASSERT_NE(popup(), nullptr);
    key(gui::kVKeyHome);
    for (int i = 1; i < 30; ++i) {
        key(gui::kVKeyDown);
        ASSERT_EQ(popup()->getHovered(0), i);
    }
    key(gui::kVKeyReturn);
    EXPECT_EQ(value(0), 1.0f);
}

// Without presets the program line shows "- - -"; choosing it sends nothing.
TEST_F(ZelkaMenuTest, AnEmptyProgramListShowsItsPlaceholderAndSendsNothing) {
    auto* programs = dynamic_cast<CMenuFileList*>(editor->controlOf(kProgram));
    ASSERT_NE(programs, nullptr);
    EXPECT_TRUE(programs->holdsPlaceholder());
    EXPECT_EQ(programs->getDisplayText(), "- - -");
    const float before = value(kProgram);
    clearEdits();
    choose(kProgram, 0);
    EXPECT_TRUE(edits().empty());
    EXPECT_EQ(value(kProgram), before);
}

// The controller assignment from the panel: "Learn" lights the button, a touched control (a knob or
// a menu, once its pop-up has closed) becomes the learn target and the next controller binds it;
// "Off" darkens the button.
TEST_F(ZelkaMenuTest, LearnFromThePanelBindsTheTouchedControl) {
    auto* ecs = dynamic_cast<CMenuECS*>(editor->controlOf(kControllerMode));
    ASSERT_NE(ecs, nullptr);
    const gui::CRect button = rectOf(kControllerMode);
    // The button's pixels as drawn.
    auto buttonPixels = [&] {
        cairo_surface_t* s = frame->renderAll();
        cairo_surface_flush(s);
        std::vector<std::uint32_t> pixels;
        for (int y = static_cast<int>(button.top); y < static_cast<int>(button.bottom); ++y) {
            const unsigned char* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
            for (int x = static_cast<int>(button.left); x < static_cast<int>(button.right); ++x) {
                std::uint32_t p;
                std::memcpy(&p, row + 4 * x, 4);
                pixels.push_back(p);
            }
        }
        return pixels;
    };
    const auto dark = buttonPixels();
    choose(kControllerMode, ECS2_c::kLearn);
    EXPECT_EQ(ecs->getCurrentPosition(), ECS2_c::kLearn);
    EXPECT_NE(buttonPixels(), dark) << "the button is not lit";
    ECS2_c& table = zelka.controllerTable();
    EXPECT_TRUE(table.isActive());

    // The cutoff knob: its factory assignment (controller 80, channel 1) becomes controller 1 on
    // channel 3, with the same windows.
    int cutoffIndex = -1;
    for (int i = 0; i < ECS2_c::kEntries && cutoffIndex < 0; ++i)
        if (table.readEntry(i).editIdx == kCutoff) cutoffIndex = i;
    ASSERT_GE(cutoffIndex, 0);
    const ControllerAssignment_c before = table.readEntry(cutoffIndex);
    click(centre(kCutoff));
    EXPECT_EQ(table.getLearnEntry(), kCutoff);
    controller(2, 1, 64);
    const ControllerAssignment_c after = table.readEntry(cutoffIndex);
    EXPECT_EQ(after.ccIdx, 1);
    EXPECT_EQ(after.midiChannel, 2);
    EXPECT_EQ(after.minPar, before.minPar);
    EXPECT_EQ(after.maxPar, before.maxPar);

    // A matrix source menu: the learn target once its pop-up closes (not while it is open); no factory
    // assignment, so the next free table entry (55) takes it.
    click(centre(kSource1));
    ASSERT_NE(popup(), nullptr);
    EXPECT_NE(table.getLearnEntry(), kSource1);
    key(gui::kVKeyEscape);
    EXPECT_EQ(table.getLearnEntry(), kSource1);
    controller(2, 3, 10);
    EXPECT_EQ(table.readEntry(ECS2_c::kFactoryPairCount).editIdx, kSource1);
    EXPECT_EQ(table.readEntry(ECS2_c::kFactoryPairCount).ccIdx, 3);

    choose(kControllerMode, ECS2_c::kOff);
    EXPECT_EQ(buttonPixels(), dark) << "the button stays lit";
    EXPECT_FALSE(table.isActive());
}

// Pictures of an open wave menu and an open matrix source menu against stored ones.
TEST_F(ZelkaMenuTest, OpenMenusLookAsStored) {
    const std::string golden = std::string(ZELKA_SOURCE_DIR) + "/tests/editor/golden/";
    struct Case {
        int tag;
        const char* picture;
    };
    for (const Case& c : {Case{0, "menu-waves-1x.png"}, Case{kSource1, "menu-sources-1x.png"}}) {
        click(centre(c.tag));
        ASSERT_NE(popup(), nullptr);
        key(gui::kVKeyDown);  // one entry under the hover highlight
        editor->idle();
        const ImageCompareResult r = compareSurfaceToPng(frame->renderAll(), golden + c.picture);
        EXPECT_TRUE(r.match) << r.message;
        key(gui::kVKeyEscape);
    }
}

}  // namespace

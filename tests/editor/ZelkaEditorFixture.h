// Test fixture: the instrument's editor on a real synth in this process, opened offscreen, with the
// host's edit reports recorded and the frame's clock under the test's control.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <tuple>
#include <vector>

#include "editor/ZelkaEditor.h"
#include "editor/gui/CFrame.h"
#include "shell/Zelka.h"
#include "tests/common/VstSynth.h"

namespace zelka_editor_test {


// What the plug-in told the host about edits, in order: (opcode, index, value).
struct EditLog {
    std::mutex mutex;
    std::vector<std::tuple<int, int, float>> calls;
};
inline EditLog gEdits;

inline vst::intptr editHost(vst::AEffect*, vst::int32 opcode, vst::int32 index, vst::intptr, void*, float opt) {
    if (opcode == vst::audioMasterVersion) return 2400;
    if (opcode == vst::audioMasterAutomate || opcode == vst::audioMasterBeginEdit || opcode == vst::audioMasterEndEdit) {
        std::lock_guard<std::mutex> guard(gEdits.mutex);
        gEdits.calls.emplace_back(opcode, index, opt);
    }
    return 0;
}

inline constexpr int kCutoff = 11;
inline constexpr int kFilterType = 10;
inline constexpr int kGlideMode = 51;
inline constexpr int kChorusWet = 64;
inline constexpr int kChorusLamp = 107;
inline constexpr int kDepth1 = 41;
inline constexpr int kDestination1 = 84;

class ZelkaEditorFixture : public ::testing::Test {
protected:
    void SetUp() override {
        vst::AEffect* e = plugin.getAeffect();
        // The plug-in is opened, given a 44.1 kHz rate and switched on before its editor is asked
        // for, so the editor works on a running synth.
        e->dispatcher(e, vst::effOpen, 0, 0, nullptr, 0.0f);
        e->dispatcher(e, vst::effSetSampleRate, 0, 0, nullptr, 44100.0f);
        e->dispatcher(e, vst::effMainsChanged, 0, 1, nullptr, 0.0f);
        editor = dynamic_cast<ZelkaEditor_c*>(zelka.getEditor());
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(editor->openOffscreen());
        frame = editor->frame();
        // Every time the frame reads comes from the fixture's now, so a test decides whether two
        // clicks count as a double click by how far it moves now.
        frame->setClock([this] { return now; });
        // Edit reports made while opening are dropped, so each test starts with an empty log.
        std::lock_guard<std::mutex> guard(gEdits.mutex);
        gEdits.calls.clear();
    }
    void TearDown() override { editor->close(); }

    // Turns a control's local position into frame coordinates. A missing tag records a non-fatal
    // failure and gives an empty rectangle.
    gui::CRect rectOf(int tag) {
        gui::CControl* c = editor->controlOf(tag);
        EXPECT_NE(c, nullptr) << "no control for tag " << tag;
        return c != nullptr ? gui::CRect(c->localToFrame(c->getViewSize().getTopLeft()), c->getViewSize().getSize())
                            : gui::CRect();
    }
    gui::CPoint centre(int tag) {
        const gui::CRect r = rectOf(tag);
        return {r.left + r.getWidth() / 2, r.top + r.getHeight() / 2};
    }
    void press(gui::CPoint p, std::uint32_t buttons = gui::kLButton) {
        frame->dispatch(gui::Event::mouseDown(p.x, p.y, buttons, static_cast<std::uint32_t>(now)));
    }
    void move(gui::CPoint p, std::uint32_t buttons = gui::kLButton) {
        frame->dispatch(gui::Event::mouseMove(p.x, p.y, buttons, static_cast<std::uint32_t>(now)));
    }
    void release(gui::CPoint p, std::uint32_t buttons = gui::kLButton) {
        frame->dispatch(gui::Event::mouseUp(p.x, p.y, buttons, static_cast<std::uint32_t>(now)));
    }
    void click(gui::CPoint p, std::uint32_t buttons = gui::kLButton) {
        press(p, buttons);
        release(p, buttons);
        // 500 ms later, the next press is never taken as the second click of a pair.
        now += 500;  // never a double click with the next one
    }
    // A vertical drag from p by dy (negative: up) in steps of a few pixels.
    void drag(gui::CPoint p, double dy, std::uint32_t modifiers = 0) {
        press(p, gui::kLButton | modifiers);
        // Roughly one move per 4 pixels: dy = -120 gives 31 moves of about -3.9 px each, and the
        // last move lands exactly on p.y + dy.
        const int steps = static_cast<int>(std::fabs(dy) / 4) + 1;
        for (int i = 1; i <= steps; ++i) move({p.x, p.y + dy * i / steps}, gui::kLButton | modifiers);
        release({p.x, p.y + dy}, gui::kLButton | modifiers);
        now += 500;
    }
    // Goes through the AEffect entry point as a host would, so the editor sees the change only at
    // its next idle pass.
    void hostSet(int index, float value) { plugin.getAeffect()->setParameter(plugin.getAeffect(), index, value); }
    float value(int entry) { return zelka.getParameterValue(entry); }

    // Declared before zelka so it is constructed first, because zelka binds to the synth it owns.
    // Its host callback is editHost, which fills gEdits.
    VstSynth<Zelka_c> plugin{&editHost};
    Zelka_c& zelka = plugin.synth();
    ZelkaEditor_c* editor = nullptr;
    gui::CFrame* frame = nullptr;
    // Starts well above zero so that now minus an earlier event's time is never negative. Only
    // press, move, release, click and drag use it as event time, and it is truncated to 32 bits
    // there.
    std::int64_t now = 100000;
};


}  // namespace zelka_editor_test

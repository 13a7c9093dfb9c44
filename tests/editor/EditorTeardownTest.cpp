// A host that closes the editor from inside a call the editor made to it (the window size of the zoom
// switch, the end of a knob's drag) gets a closed editor once that work returns, never a frame freed
// under its own pass.
#include <gtest/gtest.h>

#include <functional>

#include "editor/ZelkaEditor.h"
#include "editor/ZelkaLayout.h"
#include "editor/gui/CFrame.h"
#include "shell/Zelka.h"
#include "tests/common/VstSynth.h"

namespace {

// The opcode at which the host closes the editor, and the plug-in it closes.
vst::int32 gCloseOn = -1;
vst::AEffect* gEffect = nullptr;
int gCloses = 0;

vst::intptr closingHost(vst::AEffect*, vst::int32 opcode, vst::int32, vst::intptr, void* ptr, float) {
    if (opcode == vst::audioMasterVersion) return 2400;
    if (opcode == vst::audioMasterCanDo && ptr != nullptr) return std::string(static_cast<const char*>(ptr)) == "sizeWindow";
    if (opcode == gCloseOn && gEffect != nullptr) {
        ++gCloses;
        gEffect->dispatcher(gEffect, vst::effEditClose, 0, 0, nullptr, 0.0f);
        return 1;
    }
    return 0;
}

struct Gesture {
    const char* name;
    vst::int32 closeOn;
    std::function<void(gui::CFrame&)> play;  // events for the next pass
};

gui::CPoint centreOf(const zelka_layout::ControlPlace& p) { return {p.x + p.width / 2, p.y + p.height / 2}; }

TEST(EditorTeardown, AHostClosingTheEditorFromItsCallbackClosesItAfterThePass) {
    using namespace zelka_layout;
    const std::vector<Gesture> gestures = {
        {"the zoom switch", vst::audioMasterSizeWindow,
         [](gui::CFrame& frame) {
             const gui::CPoint logo = centreOf(editPlace(69));
             frame.queueEvent(gui::Event::mouseDown(logo.x, logo.y, gui::kLButton, 1000));
             frame.queueEvent(gui::Event::mouseUp(logo.x, logo.y, gui::kLButton, 1000));
             const gui::CPoint zoom = centreOf(backPlace(kZoomSwitchTag));
             frame.queueEvent(gui::Event::mouseDown(zoom.x + 20, zoom.y, gui::kLButton, 3000));
             frame.queueEvent(gui::Event::mouseUp(zoom.x + 20, zoom.y, gui::kLButton, 3000));
         }},
        {"a knob's drag", vst::audioMasterEndEdit,
         [](gui::CFrame& frame) {
             const gui::CPoint knob = centreOf(editPlace(11));
             frame.queueEvent(gui::Event::mouseDown(knob.x, knob.y, gui::kLButton, 1000));
             for (int i = 1; i <= 5; ++i) frame.queueEvent(gui::Event::mouseMove(knob.x, knob.y - 4 * i, gui::kLButton, 1000));
             frame.queueEvent(gui::Event::mouseUp(knob.x, knob.y - 20, gui::kLButton, 1000));
         }},
    };
    for (const Gesture& gesture : gestures) {
        SCOPED_TRACE(gesture.name);
        VstSynth<Zelka_c> plugin(&closingHost);
        Zelka_c& zelka = plugin.synth();
        vst::AEffect* e = plugin.getAeffect();
        e->dispatcher(e, vst::effOpen, 0, 0, nullptr, 0.0f);
        e->dispatcher(e, vst::effSetSampleRate, 0, 0, nullptr, 44100.0f);
        e->dispatcher(e, vst::effMainsChanged, 0, 1, nullptr, 0.0f);
        auto* editor = dynamic_cast<ZelkaEditor_c*>(zelka.getEditor());
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(editor->openOffscreen());
        editor->setZoom(1);
        gEffect = e;
        gCloseOn = gesture.closeOn;
        gCloses = 0;
        gesture.play(*editor->frame());
        e->dispatcher(e, vst::effEditIdle, 0, 0, nullptr, 0.0f);
        EXPECT_EQ(gCloses, 1) << "the host was never asked";
        EXPECT_FALSE(editor->isOpen());
        EXPECT_EQ(editor->frame(), nullptr);
        // The editor opens again as usual.
        gCloseOn = -1;
        EXPECT_TRUE(editor->openOffscreen());
        e->dispatcher(e, vst::effEditIdle, 0, 0, nullptr, 0.0f);
        editor->close();
        gEffect = nullptr;
    }
}

}  // namespace

// A preset dialog that outlives its editor: the file chosen after the editor closed is still loaded
// (the synth outlives the editor), and an instance closed with a dialog open ends the dialog and
// keeps nothing of it (LeakSanitizer checks the latter in the sanitizer run).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "engine/SynGloIns.h"
#include "framework/ParaSet.h"
#include "platform/ChildProcess.h"
#include "tests/common/FakeDesktop.h"
#include "tests/editor/ZelkaEditorFixture.h"

namespace {

using namespace zelka_editor_test;

constexpr int kImport = 91;

class DialogLifetimeTest : public ZelkaEditorFixture {
protected:
    std::string loadedPreset() {
        std::string path;
        if (ParaSet_c* set = zelka.getSynGloIns().getParameterSet())
            set->getStringObject(0, SynGloIns_c::kPresetLoadPath, path);
        return path;
    }
};

TEST_F(DialogLifetimeTest, AFileChosenAfterTheEditorClosedIsStillLoaded) {
    const std::string chosen = std::string(ZELKA_FACTORY_BANK) + "/17 Warm Pad.fxp";
    ASSERT_TRUE(std::filesystem::exists(chosen));
    FakeDesktop desktop(0.3, chosen, 0);
    click(centre(kImport));
    ASSERT_EQ(platform::runningChildren(zelka.editorSynth().dialogOwner()), 1) << "no dialog was started";
    editor->close();
    // The host goes on calling in (here: asking for the program); the answer is taken there.
    vst::AEffect* e = plugin.getAeffect();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (loadedPreset() != chosen && std::chrono::steady_clock::now() < end) {
        e->dispatcher(e, vst::effGetProgram, 0, 0, nullptr, 0.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(loadedPreset(), chosen);
}

TEST(DialogLifetime, AnInstanceClosedWithADialogOpenEndsIt) {
    FakeDesktop desktop(5, "/tmp/never.fxp", 0);
    auto plugin = std::make_unique<VstSynth<Zelka_c>>(&editHost);
    Zelka_c* zelka = &plugin->synth();
    vst::AEffect* e = plugin->getAeffect();
    e->dispatcher(e, vst::effOpen, 0, 0, nullptr, 0.0f);
    e->dispatcher(e, vst::effSetSampleRate, 0, 0, nullptr, 44100.0f);
    e->dispatcher(e, vst::effMainsChanged, 0, 1, nullptr, 0.0f);
    auto* editor = dynamic_cast<ZelkaEditor_c*>(zelka->getEditor());
    ASSERT_TRUE(editor->openOffscreen());
    gui::CControl* import = editor->controlOf(kImport);
    ASSERT_NE(import, nullptr);
    const gui::CRect r(import->localToFrame(import->getViewSize().getTopLeft()), import->getViewSize().getSize());
    editor->frame()->dispatch(gui::Event::mouseDown(r.left + 2, r.top + 2, gui::kLButton, 1000));
    editor->frame()->dispatch(gui::Event::mouseUp(r.left + 2, r.top + 2, gui::kLButton, 1000));
    const void* owner = zelka->editorSynth().dialogOwner();
    ASSERT_EQ(platform::runningChildren(owner), 1);
    plugin->close();  // the host closes the instance with its editor and the dialog open
    EXPECT_EQ(platform::runningChildren(owner), 0);
}

}  // namespace

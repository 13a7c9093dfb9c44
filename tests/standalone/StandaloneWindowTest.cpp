// The standalone program's window under a private X server: a top-level window titled "Zelka Free"
// with the panel inside, as the plug-in draws it; a knob turned on it goes out as its controller; the
// zoom of the panel resizes the window, the desktop's scale opens it at 200 %; keys reach the panel;
// closing it from the window manager (WM_DELETE_WINDOW) quits cleanly with the state saved.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>

#include "editor/SynthEditor.h"
#include "presets/PresetList.h"
#include "shell/Zelka.h"
#include "tests/common/ImageCompare.h"
#include "tests/common/VstSynth.h"
#include "tests/common/XvfbSession.h"
#include "tests/standalone/StandaloneFixture.h"
#include "tests/standalone/WindowManagerSide.h"
#include "tools/host/WindowProbe.h"

namespace {

vst::intptr quietHost(vst::AEffect*, vst::int32 opcode, vst::int32, vst::intptr, void*, float) {
    return opcode == vst::audioMasterVersion ? 2400 : 0;
}

// The plug-in's editor, in this process and offscreen, showing the factory bank's first program: what
// the program's window must show at its start.
ImageCompareResult compareWithPluginPanel(const std::string& shotPng) {
    VstSynth<Zelka_c> plugin(&quietHost);
    vst::AEffect* e = plugin.getAeffect();
    e->dispatcher(e, vst::effOpen, 0, 0, nullptr, 0.0f);
    e->dispatcher(e, vst::effSetSampleRate, 0, 0, nullptr, 48000.0f);
    e->dispatcher(e, vst::effMainsChanged, 0, 1, nullptr, 0.0f);
    plugin.synth().presetList().openPresetFolder(ZELKA_FACTORY_BANK, false);
    auto* editor = dynamic_cast<SynthEditor_c*>(plugin.synth().getEditor());
    if (editor == nullptr || !editor->openOffscreen()) return {};
    editor->idle();
    ImageCompareOptions options;
    options.failureDir = ::testing::TempDir();
    ImageCompareResult result = compareSurfaceToPng(editor->frame()->renderAll(), shotPng, options);
    editor->close();
    return result;
}

template <typename Condition>
bool eventually(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class StandaloneWindowTest : public StandaloneFixture {
protected:
    void SetUp() override {
        StandaloneFixture::SetUp();
        if (IsSkipped()) return;
        xvfb_ = std::make_unique<XvfbSession>();
        if (!xvfb_->running()) GTEST_SKIP() << "no private X server: " << xvfb_->error();
        // The panel drawn in this process for comparison is at 100 %, whatever the desktop says.
        if (const char* scale = std::getenv("GDK_SCALE")) oldScale_ = scale;
        ::unsetenv("GDK_SCALE");
    }
    void TearDown() override {
        if (!oldScale_.empty()) ::setenv("GDK_SCALE", oldScale_.c_str(), 1);
        xvfb_.reset();
        StandaloneFixture::TearDown();
    }
    std::unique_ptr<XvfbSession> xvfb_;
    std::string oldScale_;
};

TEST_F(StandaloneWindowTest, ThePanelOpensInAWindowOfItsOwnAndClosingItQuits) {
    auto zelka = startRunning({}, {{"DISPLAY", xvfb_->display()}, {"GDK_SCALE", ""}});
    WindowManagerSide manager;
    const xcb_window_t top = manager.find("Zelka Free");
    ASSERT_NE(top, 0u) << zelka->output();
    EXPECT_EQ(manager.property(top, XCB_ATOM_WM_CLASS), std::string("zelka\0Zelka\0", 12));
    EXPECT_TRUE(manager.offersDelete(top));

    WindowProbe_c probe;
    ASSERT_TRUE(probe.connected());
    std::uint32_t panel = 0;
    ASSERT_TRUE(eventually([&] { return (panel = probe.firstChild(top)) != 0 && probe.isViewable(panel); }));
    ASSERT_EQ(probe.geometry(top)->width, 724);
    ASSERT_EQ(probe.geometry(top)->height, 282);
    // The panel as the plug-in draws the default sound.
    RgbImage_c shot;
    ASSERT_TRUE(eventually([&] {
        shot = probe.capture(top);
        return !shot.empty() && shot.distinctColours(1000) > 100;
    })) << "the panel was not drawn";
    const std::string actual = folder_ + "/window.png";
    std::string error;
    ASSERT_TRUE(shot.writePng(actual, error)) << error;
    const ImageCompareResult same = compareWithPluginPanel(actual);
    EXPECT_TRUE(same.match) << same.message;

    // A knob turned on the panel is sent on the MIDI output as its controller (the cutoff: CC 80).
    openRig();
    ASSERT_TRUE(probe.move(panel, 233, 36));
    ASSERT_TRUE(probe.press());
    for (int dy = 2; dy <= 40; dy += 2) probe.move(panel, 233, 36 - dy);
    ASSERT_TRUE(probe.release());
    EXPECT_TRUE(rig().waitForMidi({0xB0, 80})) << "no controller feedback on the MIDI output";

    // The zoom switch on the back page: the window takes the panel's new size.
    probe.click(panel, 150, 262);  // the logo: the back page
    EXPECT_TRUE(eventually([&] {
        const RgbImage_c back = probe.capture(top);
        return !back.empty() && back.pixels() != shot.pixels();
    })) << "the back page did not show";
    probe.click(panel, 330 + 52, 259 + 6);  // "200%"
    EXPECT_TRUE(eventually([&] { return probe.geometry(top)->width == 1448; }));
    EXPECT_EQ(probe.geometry(top)->height, 564);
    EXPECT_EQ(probe.geometry(panel)->width, 1448);

    // A key the window gets while the pointer is elsewhere reaches the panel: the right arrow steps
    // to the next program.
    probe.focus(top);
    ASSERT_TRUE(probe.move(top, 100, 800));
    const std::uint8_t right = probe.keycodeFor(0xff53);  // XK_Right
    ASSERT_NE(right, 0);
    ASSERT_TRUE(probe.key(right));
    EXPECT_TRUE(zelka->waitForOutput("program 1 \"02 Acid Line\"")) << zelka->output();

    manager.close(top);
    EXPECT_EQ(zelka->waitExit(), 0) << zelka->output();
    EXPECT_TRUE(std::filesystem::exists(stateFile())) << zelka->output();
}

// The plug-in's zoom rule: a desktop scaled by two (GDK_SCALE=2) opens the panel at 200 %.
TEST_F(StandaloneWindowTest, AScaledDesktopOpensThePanelAtTwiceTheSize) {
    auto zelka = startRunning({}, {{"DISPLAY", xvfb_->display()}, {"GDK_SCALE", "2"}});
    WindowManagerSide manager;
    const xcb_window_t top = manager.find("Zelka Free");
    ASSERT_NE(top, 0u) << zelka->output();
    WindowProbe_c probe;
    EXPECT_EQ(probe.geometry(top)->width, 1448);
    EXPECT_EQ(probe.geometry(top)->height, 564);
    zelka->signal(SIGTERM);
    EXPECT_EQ(zelka->waitExit(), 0) << zelka->output();
}

}  // namespace

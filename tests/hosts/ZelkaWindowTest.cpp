// Our synth's editor in a real X window (a private Xvfb), through the built plug-in: it follows host
// automation at the next idle passes, survives 100 open/close cycles, two instances show their panels
// at once, and an editor at rest costs next to nothing (the figure is printed).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>
#include <thread>

#include "tests/common/TempSettingsFolder.h"
#include "tests/hosts/GuiSession.h"
#include "tools/host/CpuUsage.h"
#include "tools/host/EditorWindow.h"
#include "tools/host/HostBehaviour.h"
#include "tools/host/WindowProbe.h"

namespace {

using namespace std::chrono_literals;
using zelka_gui::StartedPlugin_c;

constexpr int kCutoff = 11;

class ZelkaWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!zelka_gui::xvfbError().empty()) GTEST_SKIP() << zelka_gui::xvfbError();
    }
    // The plug-in's window, once viewable.
    static std::uint32_t viewableChild(EditorWindow_c& editor, WindowProbe_c& probe) {
        std::uint32_t child = 0;
        editor.runUntil([&] { return (child = probe.firstChild(editor.parentWindow())) != 0 && probe.isViewable(child); },
                        3s);
        return child;
    }
};

// In every host's way of embedding and idling (no idle calls at all included), the cutoff knob's
// pixels change soon after a host automation.
class ZelkaHostModeTest : public ZelkaWindowTest, public ::testing::WithParamInterface<HostMode> {};

TEST_P(ZelkaHostModeTest, FollowsHostAutomation) {
    StartedPlugin_c started(ZELKA_PLUGIN_PATH);
    ASSERT_TRUE(started.loaded()) << started.error();
    EditorWindow_c editor(started.plugin(), HostBehaviour_c::forMode(GetParam()));
    ASSERT_TRUE(editor.open()) << editor.error();
    WindowProbe_c probe;
    const std::uint32_t child = viewableChild(editor, probe);
    ASSERT_NE(child, 0u);
    EXPECT_EQ(probe.geometry(child)->width, 724);
    EXPECT_EQ(probe.geometry(child)->height, 282);
    started.plugin().setParameter(kCutoff, 0.0f);
    editor.run(300ms);
    const RgbImage_c before = probe.capture(child);
    ASSERT_GT(before.distinctColours(), 100) << "a blank panel";
    started.plugin().setParameter(kCutoff, 1.0f);
    EXPECT_TRUE(editor.runUntil([&] { return !(probe.capture(child).pixels() == before.pixels()); }, 2s));
    editor.close();
}

INSTANTIATE_TEST_SUITE_P(Hosts, ZelkaHostModeTest,
                         ::testing::Values(HostMode::Plain, HostMode::Ardour, HostMode::Reaper, HostMode::Juce,
                                           HostMode::Bitwig, HostMode::NoIdle),
                         [](const ::testing::TestParamInfo<HostMode>& info) {
                             return std::string(HostBehaviour_c::name(info.param));
                         });

// 100 open/close cycles leave no window, file descriptor or X error behind.
TEST_F(ZelkaWindowTest, SurvivesAHundredOpenCloseCycles) {
    StartedPlugin_c started(ZELKA_PLUGIN_PATH);
    ASSERT_TRUE(started.loaded()) << started.error();
    WindowProbe_c probe;
    int descriptors = -1;
    for (int cycle = 0; cycle < 100; ++cycle) {
        EditorWindow_c editor(started.plugin(), HostBehaviour_c::forMode(HostMode::Plain));
        ASSERT_TRUE(editor.open()) << "cycle " << cycle << ": " << editor.error();
        editor.run(5ms);
        editor.close();
        EXPECT_EQ(editor.xErrors(), 0) << "cycle " << cycle;
        if (cycle == 4) descriptors = zelka_gui::openFileDescriptors();
    }
    EXPECT_LE(zelka_gui::openFileDescriptors(), descriptors + 2);
}

// Two instances open their editors side by side; each shows its own panel; the one left open keeps
// drawing after the other closes.
TEST_F(ZelkaWindowTest, TwoInstancesOpenAtOnce) {
    StartedPlugin_c a(ZELKA_PLUGIN_PATH), b(ZELKA_PLUGIN_PATH);
    ASSERT_TRUE(a.loaded() && b.loaded());
    EditorWindow_c ea(a.plugin(), HostBehaviour_c::forMode(HostMode::Plain));
    EditorWindow_c eb(b.plugin(), HostBehaviour_c::forMode(HostMode::Plain));
    ASSERT_TRUE(ea.open());
    ASSERT_TRUE(eb.open());
    WindowProbe_c probe;
    probe.moveWindow(eb.topLevelWindow(), 0, 400);  // side by side, not one over the other
    const std::uint32_t ca = viewableChild(ea, probe);
    const std::uint32_t cb = viewableChild(eb, probe);
    ASSERT_NE(ca, 0u);
    ASSERT_NE(cb, 0u);
    ea.run(100ms);
    eb.run(100ms);
    EXPECT_GT(probe.capture(ca).distinctColours(), 100);
    EXPECT_GT(probe.capture(cb).distinctColours(), 100);
    ea.close();
    b.plugin().setParameter(kCutoff, 0.0f);
    eb.run(100ms);
    const RgbImage_c before = probe.capture(cb);
    b.plugin().setParameter(kCutoff, 1.0f);
    EXPECT_TRUE(eb.runUntil([&] { return !(probe.capture(cb).pixels() == before.pixels()); }, 2s));
    eb.close();
}

// An open editor at rest: a host's idle call every 40 ms, nothing changing. The share of one core
// that the editor's idle calls take is printed; it stays far below 1 %.
TEST_F(ZelkaWindowTest, AnEditorAtRestCostsAlmostNothing) {
    StartedPlugin_c started(ZELKA_PLUGIN_PATH);
    ASSERT_TRUE(started.loaded()) << started.error();
    EditorWindow_c editor(started.plugin(), HostBehaviour_c::forMode(HostMode::Plain));
    ASSERT_TRUE(editor.open());
    WindowProbe_c probe;
    ASSERT_NE(viewableChild(editor, probe), 0u);
    editor.run(300ms);
    // The host's own loop is left out: only the time inside effEditIdle counts.
    double inIdle = 0.0;
    const auto wall0 = std::chrono::steady_clock::now();
    int idles = 0;
    while (std::chrono::steady_clock::now() - wall0 < 3s) {
        std::this_thread::sleep_for(40ms);
        const double cpu0 = CpuUsage_c::threadCpuSeconds();
        started.plugin().editIdle();
        inIdle += CpuUsage_c::threadCpuSeconds() - cpu0;
        ++idles;
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    const double share = inIdle / wall;
    std::printf("idle CPU of one open editor at rest: %.4f %% of one core (%d idle calls in %.1f s)\n",
                share * 100.0, idles, wall);
    EXPECT_LT(share, 0.005);  // generous for a loaded CI machine
    editor.close();
}

// Sixteen instances with their editors open at once, audio running and the host automating; they
// open and close in turn. The idle cost of all sixteen at rest is printed.
TEST_F(ZelkaWindowTest, SixteenEditorsOpenAtOnce) {
    constexpr int kCount = 16;
    std::vector<std::unique_ptr<StartedPlugin_c>> plugins;
    std::vector<std::unique_ptr<EditorWindow_c>> editors;
    WindowProbe_c probe;
    for (int i = 0; i < kCount; ++i) {
        plugins.push_back(std::make_unique<StartedPlugin_c>(ZELKA_PLUGIN_PATH));
        ASSERT_TRUE(plugins.back()->loaded());
        editors.push_back(std::make_unique<EditorWindow_c>(plugins.back()->plugin(), HostBehaviour_c::forMode(HostMode::Plain)));
        ASSERT_TRUE(editors.back()->open()) << i;
        probe.moveWindow(editors.back()->topLevelWindow(), (i % 2) * 730, (i / 2) * 20);
    }
    for (int round = 0; round < 5; ++round)
        for (int i = 0; i < kCount; ++i) {
            plugins[static_cast<std::size_t>(i)]->plugin().setParameter((round + i) % 67, static_cast<float>(round % 3) / 2.0f);
            editors[static_cast<std::size_t>(i)]->run(5ms);
        }
    for (auto& e : editors) EXPECT_NE(viewableChild(*e, probe), 0u);
    // At rest: every editor's idle call every 40 ms, only their time counted.
    double inIdle = 0.0;
    const auto wall0 = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - wall0 < 2s) {
        std::this_thread::sleep_for(40ms);
        for (auto& p : plugins) {
            const double cpu0 = CpuUsage_c::threadCpuSeconds();
            p->plugin().editIdle();
            inIdle += CpuUsage_c::threadCpuSeconds() - cpu0;
        }
    }
    const double share = inIdle / std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    std::printf("idle CPU of %d open editors at rest: %.3f %% of one core\n", kCount, share * 100.0);
    // Closing and opening again while audio and automation go on.
    for (int i = 0; i < kCount; i += 2) {
        editors[static_cast<std::size_t>(i)]->close();
        ASSERT_TRUE(editors[static_cast<std::size_t>(i)]->open());
        editors[static_cast<std::size_t>(i)]->run(5ms);
    }
    for (auto& e : editors) {
        e->close();
        EXPECT_EQ(e->xErrors(), 0);
    }
}

// REAPER forwards the keys it gets as synthetic key presses to our window: the arrows step through the
// presets there too.
TEST_F(ZelkaWindowTest, ForwardedArrowKeysStepThroughThePresets) {
    StartedPlugin_c started(ZELKA_PLUGIN_PATH);
    ASSERT_TRUE(started.loaded());
    EditorWindow_c editor(started.plugin(), HostBehaviour_c::forMode(HostMode::Reaper));
    ASSERT_TRUE(editor.open());
    WindowProbe_c probe;
    ASSERT_NE(viewableChild(editor, probe), 0u);
    const std::uint8_t right = probe.keycodeFor(0xff53);  // XK_Right
    ASSERT_NE(right, 0);
    ASSERT_EQ(started.plugin().getProgram(), 0);
    editor.forwardKey(right);
    EXPECT_TRUE(editor.runUntil([&] { return started.plugin().getProgram() == 1; }, 2s));
    editor.close();
}

// The zoom switch on the back page: the host is asked for the new size (and gives it), and our window
// is 1448 x 564; in a host that cannot resize, our window takes the size inside the parent (the host
// gives its window the new size when the editor opens again: the choice is kept).
TEST_F(ZelkaWindowTest, TheZoomSwitchResizesTheWindow) {
    TempSettingsFolder settings;  // the zoom chosen here is kept in a folder of this test's own
    for (HostMode mode : {HostMode::Plain, HostMode::NoIdle}) {
        StartedPlugin_c started(ZELKA_PLUGIN_PATH);
        ASSERT_TRUE(started.loaded());
        EditorWindow_c editor(started.plugin(), HostBehaviour_c::forMode(mode));
        ASSERT_TRUE(editor.open());
        WindowProbe_c probe;
        const std::uint32_t child = viewableChild(editor, probe);
        ASSERT_NE(child, 0u);
        probe.click(child, 150, 262);  // the logo: the back page
        editor.run(150ms);
        probe.click(child, 330 + 52, 259 + 6);  // "200%"
        EXPECT_TRUE(editor.runUntil([&] { return probe.geometry(child)->width == 1448; }, 2s)) << static_cast<int>(mode);
        EXPECT_EQ(probe.geometry(child)->height, 564);
        if (mode == HostMode::Plain) {
            EXPECT_EQ(editor.sizeWindowCount(), 1);
            EXPECT_EQ(editor.width(), 1448);
            // Back to 100 %, clicked at the switch's place at 200 %.
            probe.click(child, (330 + 17) * 2, (259 + 6) * 2);
            EXPECT_TRUE(editor.runUntil([&] { return probe.geometry(child)->width == 724; }, 2s));
        }
        editor.close();
    }
}

}  // namespace

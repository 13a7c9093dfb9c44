// Our synth's editor in a real X window (a private Xvfb), through the built plug-in: it follows host
// automation at the next idle passes, survives 100 open/close cycles, two instances show their panels
// at once, and an editor at rest costs next to nothing (the figure is printed).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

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

// The cutoff knob's pixels change within a few idle passes of a host automation.
TEST_F(ZelkaWindowTest, FollowsHostAutomationAtTheNextIdles) {
    StartedPlugin_c started(ZELKA_PLUGIN_PATH);
    ASSERT_TRUE(started.loaded()) << started.error();
    EditorWindow_c editor(started.plugin(), HostBehaviour_c::forMode(HostMode::Plain));
    ASSERT_TRUE(editor.open()) << editor.error();
    WindowProbe_c probe;
    const std::uint32_t child = viewableChild(editor, probe);
    ASSERT_NE(child, 0u);
    EXPECT_EQ(probe.geometry(child)->width, 724);
    EXPECT_EQ(probe.geometry(child)->height, 282);
    started.plugin().setParameter(kCutoff, 0.0f);
    editor.run(200ms);
    const RgbImage_c before = probe.capture(child);
    ASSERT_GT(before.distinctColours(), 100) << "a blank panel";
    started.plugin().setParameter(kCutoff, 1.0f);
    const int idles = editor.idleCount();
    bool changed = false;
    editor.runUntil(
        [&] {
            const RgbImage_c now = probe.capture(child);
            changed = !(now.pixels() == before.pixels());
            return changed;
        },
        2s);
    EXPECT_TRUE(changed);
    EXPECT_LE(editor.idleCount() - idles, 5) << "the panel followed only after many idle passes";
    editor.close();
}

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

}  // namespace

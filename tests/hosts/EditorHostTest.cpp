// Our host's editor window against each host's habits: a table of host modes times the plug-ins under
// test (the fixture plug-in; more through $ZELKA_GUI_PLUGINS). Each row opens the editor with audio
// running and host automation beside it, and checks what a user of that host would see: the plug-in's
// window mapped at the size it reported, drawn, answering the mouse and the keys the host passes on,
// and gone without an X error when the host closes it. Waits are bounded and poll for the state.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <tuple>

#include "tests/hosts/GuiSession.h"
#include "tools/host/AutomationThread.h"
#include "tools/host/EditorWindow.h"
#include "tools/host/HostBehaviour.h"
#include "tools/host/WindowProbe.h"
#include "tools/host/XlibDisplay.h"

namespace {

using namespace std::chrono_literals;
using zelka_gui::GuiPlugin_c;
using zelka_gui::StartedPlugin_c;

constexpr auto kWait = 3s;          // the longest any expected state may take to appear
constexpr std::uint8_t kKeyA = 38;  // the keycode of "a" on the usual server keymap
constexpr int kCycles = 20;

const HostMode kModes[] = {HostMode::Plain, HostMode::Ardour, HostMode::Reaper,
                           HostMode::Juce,  HostMode::Bitwig, HostMode::NoIdle};

class EditorHostTest : public ::testing::TestWithParam<std::tuple<GuiPlugin_c, HostMode>> {
protected:
    void SetUp() override {
        if (!zelka_gui::xvfbError().empty()) GTEST_SKIP() << zelka_gui::xvfbError();
    }

    const GuiPlugin_c& pluginCase() const { return std::get<0>(GetParam()); }
    HostBehaviour_c behaviour() const { return HostBehaviour_c::forMode(std::get<1>(GetParam())); }

    // The plug-in's window inside the parent, once it is viewable (0 if it never becomes so).
    static std::uint32_t waitForChild(EditorWindow_c& editor, WindowProbe_c& probe) {
        std::uint32_t child = 0;
        editor.runUntil(
            [&] {
                child = probe.firstChild(editor.parentWindow());
                return child != 0 && probe.isViewable(child);
            },
            kWait);
        return child != 0 && probe.isViewable(child) ? child : 0;
    }
};

TEST_P(EditorHostTest, OpensDrawsTakesInputAndClosesCleanly) {
    StartedPlugin_c started(pluginCase().path);
    ASSERT_TRUE(started.loaded()) << started.error();
    const bool probes = started.answersProbe();
    const HostBehaviour_c host = behaviour();
    AutomationThread_c automation(started.plugin());
    ASSERT_TRUE(automation.start(5ms, 7, pluginCase().automated));
    const int displayErrorsBefore = XlibDisplay_c::errors();

    EditorWindow_c editor(started.plugin(), host);
    ASSERT_TRUE(editor.open()) << editor.error();
    EXPECT_TRUE(editor.gotRect()) << "the plug-in gave no editor rectangle";
    if (host.ownGuiThread) {
        EXPECT_NE(editor.guiThread(), std::this_thread::get_id());
    }

    // Mapped (by the plug-in or the host, as the host's habit is) at the size the plug-in reported.
    WindowProbe_c probe;
    ASSERT_TRUE(probe.connected());
    const std::uint32_t child = waitForChild(editor, probe);
    ASSERT_NE(child, 0u) << "the plug-in's window never became viewable";
    const auto childSize = probe.geometry(child);
    const auto parentSize = probe.geometry(editor.parentWindow());
    ASSERT_TRUE(childSize && parentSize);
    EXPECT_EQ(childSize->width, editor.width());
    EXPECT_EQ(childSize->height, editor.height());
    EXPECT_EQ(parentSize->width, editor.width());
    EXPECT_EQ(parentSize->height, editor.height());

    // Drawn: more than one colour in the editor's area, with or without idle calls.
    RgbImage_c shot;
    EXPECT_TRUE(editor.runUntil(
        [&] {
            shot = probe.capture(editor.parentWindow());
            return !shot.empty() && shot.distinctColours(4) >= 2;
        },
        kWait))
        << "the editor's area stays blank (" << (shot.empty() ? 0 : shot.distinctColours(4)) << " colour)";
    if (host.idles()) {
        EXPECT_TRUE(editor.runUntil([&] { return editor.idleCount() >= 3; }, kWait));
    } else {
        EXPECT_EQ(editor.idleCount(), 0);
    }

    // The mouse, as a user's hand (XTEST), and the keys the way this host passes them on.
    ASSERT_TRUE(probe.hasXTest());
    const int x = editor.width() / 3;
    const int y = editor.height() / 2;
    const long pressesBefore = started.probe(kProbeButtonPresses);
    ASSERT_TRUE(probe.click(child, x, y));
    const bool keyPassed = editor.passKey(kKeyA, 'a');
    EXPECT_EQ(keyPassed, host.keys != KeyForwarding::HostKeeps);
    if (probes) {
        EXPECT_TRUE(editor.runUntil([&] { return started.probe(kProbeButtonPresses) > pressesBefore; }, kWait))
            << "the click never reached the editor";
        EXPECT_EQ(started.probe(kProbeLastButtonX), x);
        EXPECT_EQ(started.probe(kProbeLastButtonY), y);
        if (host.keys == KeyForwarding::Synthetic) {
            EXPECT_TRUE(editor.runUntil([&] { return started.probe(kProbeSyntheticKeys) >= 1; }, kWait));
            EXPECT_EQ(started.probe(kProbeLastKeycode), kKeyA);
        }
        if (host.keys == KeyForwarding::EditKeyDown) {
            EXPECT_TRUE(editor.runUntil([&] { return started.probe(kProbeEditKeyDowns) >= 1; }, kWait));
            EXPECT_EQ(started.probe(kProbeLastEditKey), 'a');
        }
        // A real key press (XTEST) reaches the editor's window once it has the focus, and is not synthetic.
        const long keysBefore = started.probe(kProbeKeyPresses);
        const long syntheticBefore = started.probe(kProbeSyntheticKeys);
        probe.focus(child);
        ASSERT_TRUE(probe.key(kKeyA));
        EXPECT_TRUE(editor.runUntil([&] { return started.probe(kProbeKeyPresses) > keysBefore; }, kWait))
            << "a real key press never reached the focused editor";
        EXPECT_EQ(started.probe(kProbeSyntheticKeys), syntheticBefore);
        if (host.idles()) {
            EXPECT_GE(started.probe(kProbeIdles), 3);
        } else {
            EXPECT_GT(started.probe(kProbePumpTurns), 0) << "nothing pumps the editor's events";
        }
    }
    editor.run(100ms);  // a little more automation and audio with everything open

    // Closed in the host's order: the plug-in's window is gone, no X error reached the host, audio
    // and the plug-in carry on.
    const long long blocksBefore = started.audio().blocks();
    editor.close();
    EXPECT_FALSE(editor.isOpen());
    probe.sync();
    EXPECT_FALSE(probe.exists(child)) << "the plug-in's window outlived effEditClose";
    EXPECT_EQ(editor.xErrors(), 0);
    EXPECT_EQ(XlibDisplay_c::errors(), displayErrorsBefore);
    if (probes && host.destroyParentBeforeClose) {
        EXPECT_EQ(started.probe(kProbeWindowGone), 1);
    }
    automation.stop();
    EXPECT_GT(automation.changes(), 0);
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    while (started.audio().blocks() <= blocksBefore + 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_GT(started.audio().blocks(), blocksBefore + 2) << "audio stopped with the editor";
}

TEST_P(EditorHostTest, OpenCloseCyclesLeakNoFileDescriptors) {
    StartedPlugin_c started(pluginCase().path);
    ASSERT_TRUE(started.loaded()) << started.error();
    WindowProbe_c probe;
    ASSERT_TRUE(probe.connected());
    const auto cycle = [&](int n) {
        EditorWindow_c editor(started.plugin(), behaviour());
        ASSERT_TRUE(editor.open()) << "cycle " << n << ": " << editor.error();
        EXPECT_NE(waitForChild(editor, probe), 0u) << "cycle " << n;
        editor.close();
        EXPECT_EQ(editor.xErrors(), 0) << "cycle " << n;
    };
    cycle(0);  // the first open may set up what a process keeps for good
    const int before = zelka_gui::openFileDescriptors();
    for (int n = 1; n <= kCycles && !HasFatalFailure(); ++n) cycle(n);
    EXPECT_EQ(zelka_gui::openFileDescriptors(), before);
}

// The plug-in asks for a new size while open (the fixture doubles its editor when parameter 0 goes
// up): a host that can size windows resizes the parent to it; one that cannot leaves the parent as is
// and the plug-in still resizes its own window.
TEST_P(EditorHostTest, FollowsThePluginsResizeRequest) {
    StartedPlugin_c started(pluginCase().path);
    ASSERT_TRUE(started.loaded()) << started.error();
    if (!started.answersProbe()) GTEST_SKIP() << "only the fixture is known to resize on a parameter";
    const HostBehaviour_c host = behaviour();
    EditorWindow_c editor(started.plugin(), host);
    ASSERT_TRUE(editor.open()) << editor.error();
    WindowProbe_c probe;
    const std::uint32_t child = waitForChild(editor, probe);
    ASSERT_NE(child, 0u);
    const int width = editor.width();
    const int height = editor.height();
    started.plugin().setParameter(0, 1.0f);
    EXPECT_TRUE(editor.runUntil(
        [&] {
            const auto size = probe.geometry(child);
            return size && size->width == 2 * width && size->height == 2 * height;
        },
        kWait));
    const auto parent = probe.geometry(editor.parentWindow());
    ASSERT_TRUE(parent.has_value());
    if (host.canDoSizeWindow) {
        EXPECT_EQ(editor.sizeWindowCount(), 1);
        EXPECT_EQ(parent->width, 2 * width);
        EXPECT_EQ(parent->height, 2 * height);
    } else {
        EXPECT_EQ(editor.sizeWindowCount(), 0);
        EXPECT_EQ(parent->width, width);
    }
    editor.close();
}

std::string rowName(const ::testing::TestParamInfo<std::tuple<GuiPlugin_c, HostMode>>& info) {
    std::string mode = HostBehaviour_c::name(std::get<1>(info.param));
    mode[0] = static_cast<char>(mode[0] - 'a' + 'A');
    return std::get<0>(info.param).name + mode;
}

INSTANTIATE_TEST_SUITE_P(Hosts, EditorHostTest,
                         ::testing::Combine(::testing::ValuesIn(zelka_gui::guiPlugins()), ::testing::ValuesIn(kModes)),
                         rowName);

}  // namespace

// Our synth's editor through the built plug-in on screens of other depths, each a private Xvfb beside
// the shared one: on a 16-bit (5-6-5) screen, as VNC and x2go sessions have, the panel shows in every
// host's way of embedding and follows automation; on an 8-bit screen effEditGetRect and effEditOpen
// say no, and the host is left with no window of ours and no X error.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "tests/common/XvfbSession.h"
#include "tests/hosts/GuiSession.h"
#include "tools/host/EditorWindow.h"
#include "tools/host/HostBehaviour.h"
#include "tools/host/WindowProbe.h"

namespace {

using namespace std::chrono_literals;
using zelka_gui::StartedPlugin_c;

constexpr int kCutoff = 11;

class ZelkaDepthWindowTest : public ::testing::Test {
protected:
    // Both servers run for the whole suite, so their display names differ (the plug-in remembers
    // its display check per name); each puts back the DISPLAY it found when it stops.
    static void SetUpTestSuite() {
        shared_ = new std::string(std::getenv("DISPLAY") != nullptr ? std::getenv("DISPLAY") : "");
        depth8_ = new XvfbSession(800, 600, 8);
        depth16_ = new XvfbSession(1280, 1024, 16);
    }
    static void TearDownTestSuite() {
        delete depth16_;
        delete depth8_;
        delete shared_;
        depth16_ = depth8_ = nullptr;
        shared_ = nullptr;
    }
    void SetUp() override {
        if (!zelka_gui::xvfbError().empty()) GTEST_SKIP() << zelka_gui::xvfbError();
    }
    void TearDown() override {
        if (!shared_->empty()) ::setenv("DISPLAY", shared_->c_str(), 1);
    }
    static void use(XvfbSession* server) {
        ASSERT_TRUE(server->running()) << server->error();
        ::setenv("DISPLAY", server->display().c_str(), 1);
    }

    static std::string* shared_;
    static XvfbSession* depth8_;
    static XvfbSession* depth16_;
};

std::string* ZelkaDepthWindowTest::shared_ = nullptr;
XvfbSession* ZelkaDepthWindowTest::depth8_ = nullptr;
XvfbSession* ZelkaDepthWindowTest::depth16_ = nullptr;

class ZelkaSixteenBitTest : public ZelkaDepthWindowTest, public ::testing::WithParamInterface<HostMode> {};

TEST_P(ZelkaSixteenBitTest, ThePanelShowsAndFollowsAutomation) {
    ASSERT_NO_FATAL_FAILURE(use(depth16_));
    StartedPlugin_c started(ZELKA_PLUGIN_PATH);
    ASSERT_TRUE(started.loaded()) << started.error();
    EditorWindow_c editor(started.plugin(), HostBehaviour_c::forMode(GetParam()));
    ASSERT_TRUE(editor.open()) << editor.error();
    EXPECT_TRUE(editor.gotRect());
    WindowProbe_c probe;
    std::uint32_t child = 0;
    ASSERT_TRUE(editor.runUntil(
        [&] { return (child = probe.firstChild(editor.parentWindow())) != 0 && probe.isViewable(child); }, 3s));
    EXPECT_EQ(probe.geometry(child)->width, 724);
    EXPECT_EQ(probe.geometry(child)->height, 282);
    started.plugin().setParameter(kCutoff, 0.0f);
    editor.run(300ms);
    const RgbImage_c before = probe.capture(child);
    ASSERT_FALSE(before.empty());
    EXPECT_GT(before.distinctColours(), 100) << "a blank panel";
    started.plugin().setParameter(kCutoff, 1.0f);
    EXPECT_TRUE(editor.runUntil([&] { return !(probe.capture(child).pixels() == before.pixels()); }, 2s));
    editor.close();
    EXPECT_EQ(editor.xErrors(), 0);
}

INSTANTIATE_TEST_SUITE_P(Hosts, ZelkaSixteenBitTest,
                         ::testing::Values(HostMode::Plain, HostMode::Ardour, HostMode::Reaper, HostMode::Juce,
                                           HostMode::Bitwig, HostMode::NoIdle),
                         [](const ::testing::TestParamInfo<HostMode>& info) {
                             return std::string(HostBehaviour_c::name(info.param));
                         });

TEST_F(ZelkaDepthWindowTest, AnEightBitScreenGetsNoRectangleAndNoEditor) {
    ASSERT_NO_FATAL_FAILURE(use(depth8_));
    StartedPlugin_c started(ZELKA_PLUGIN_PATH);
    ASSERT_TRUE(started.loaded()) << started.error();
    vst::ERect rect{};
    vst::intptr answer = -1;
    EXPECT_FALSE(started.plugin().editGetRect(rect, &answer));
    EXPECT_EQ(answer, 0);
    for (HostMode mode : {HostMode::Plain, HostMode::Ardour}) {
        EditorWindow_c editor(started.plugin(), HostBehaviour_c::forMode(mode));
        EXPECT_FALSE(editor.open()) << HostBehaviour_c::name(mode);
        EXPECT_FALSE(editor.gotRect());
        EXPECT_EQ(editor.xErrors(), 0);
    }
    // The plug-in carries on: audio runs, and the 16-bit screen still gets its editor.
    const long long blocks = started.audio().blocks();
    ASSERT_NO_FATAL_FAILURE(use(depth16_));
    EXPECT_TRUE(started.plugin().editGetRect(rect));
    EditorWindow_c editor(started.plugin(), HostBehaviour_c::forMode(HostMode::Plain));
    EXPECT_TRUE(editor.open()) << editor.error();
    editor.run(100ms);
    editor.close();
    EXPECT_GT(started.audio().blocks(), blocks);
}

}  // namespace

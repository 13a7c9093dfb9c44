// Our synth's menus in a real window (a private Xvfb), through the built plug-in and clicked with a
// user's hand (XTEST): a click opens a menu, a click on an entry changes the parameter and tells the
// host (begin edit, value, end edit), Escape closes, and no pointer grab is left behind. Also the
// picture of an open program list (the factory bank) against a stored one, and the keys: those pressed
// over the panel are the host's, except while a menu is open.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/common/ImageCompare.h"
#include "tests/hosts/GuiSession.h"
#include "tools/host/EditorWindow.h"
#include "tools/host/HostBehaviour.h"
#include "tools/host/WindowProbe.h"

namespace {

using namespace std::chrono_literals;
using zelka_gui::StartedPlugin_c;

constexpr int kLfoWave = 29;
// The LFO 1 wave menu's rectangle and the height of a pop-up row (see the editor's layout).
constexpr double kWaveX = 431 + 22, kWaveY = 124 + 5;
constexpr double kRow = 13;
constexpr std::uint8_t kEscapeKeycode = 9;

class ZelkaMenuWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!zelka_gui::xvfbError().empty()) GTEST_SKIP() << zelka_gui::xvfbError();
        started_ = std::make_unique<StartedPlugin_c>(ZELKA_PLUGIN_PATH);
        ASSERT_TRUE(started_->loaded()) << started_->error();
        editor_ = std::make_unique<EditorWindow_c>(started_->plugin(), HostBehaviour_c::forMode(HostMode::Plain));
        ASSERT_TRUE(editor_->open()) << editor_->error();
        editor_->runUntil([&] { return (child_ = probe_.firstChild(editor_->parentWindow())) != 0 && probe_.isViewable(child_); },
                          3s);
        ASSERT_NE(child_, 0u);
        editor_->run(100ms);
    }
    void TearDown() override {
        if (editor_) editor_->close();
    }
    void click(double x, double y) {
        probe_.click(child_, x, y);
        editor_->run(120ms);
    }
    int count(vst::int32 opcode, int index) {
        int n = 0;
        for (const HostCall_c& c : started_->host().recorder().calls(opcode)) n += c.index == index ? 1 : 0;
        return n;
    }

    std::unique_ptr<StartedPlugin_c> started_;
    std::unique_ptr<EditorWindow_c> editor_;
    WindowProbe_c probe_;
    std::uint32_t child_ = 0;
};

TEST_F(ZelkaMenuWindowTest, AClickOpensAMenuAndAClickOnAnEntryChangesTheParameter) {
    ASSERT_TRUE(probe_.hasXTest());
    started_->plugin().setParameter(kLfoWave, 0.0f);
    editor_->run(100ms);
    const RgbImage_c closed = probe_.capture(child_);
    click(kWaveX, kWaveY);
    EXPECT_FALSE(probe_.capture(child_).pixels() == closed.pixels()) << "no pop-up appeared";
    EXPECT_FALSE(probe_.canGrabPointer(probe_.firstChild(editor_->parentWindow()))) << "the pop-up holds the pointer";
    started_->host().recorder().clear();
    // The pop-up opens below the menu; its second row is the second wave.
    click(kWaveX, kWaveY + 6 + kRow * 1.5);
    EXPECT_GT(started_->plugin().getParameter(kLfoWave), 0.0f);
    EXPECT_EQ(count(vst::audioMasterBeginEdit, kLfoWave), 1);
    EXPECT_EQ(count(vst::audioMasterAutomate, kLfoWave), 1);
    EXPECT_EQ(count(vst::audioMasterEndEdit, kLfoWave), 1);
    EXPECT_TRUE(probe_.canGrabPointer(child_)) << "a pointer grab was left behind";
}

TEST_F(ZelkaMenuWindowTest, EscapeClosesTheMenuWithoutAChange) {
    const float before = started_->plugin().getParameter(kLfoWave);
    const RgbImage_c closed = probe_.capture(child_);
    click(kWaveX, kWaveY);
    ASSERT_FALSE(probe_.canGrabPointer(child_));
    probe_.key(kEscapeKeycode);
    editor_->run(150ms);
    EXPECT_TRUE(probe_.canGrabPointer(child_)) << "a pointer grab was left behind";
    EXPECT_EQ(started_->plugin().getParameter(kLfoWave), before);
    EXPECT_TRUE(probe_.capture(child_).pixels() == closed.pixels()) << "the pop-up is still shown";
}

// The program line's pop-up lists the factory bank, as stored.
TEST_F(ZelkaMenuWindowTest, TheOpenProgramListLooksAsStored) {
    click(298 + 61, 246 + 6);
    const RgbImage_c shot = probe_.capture(child_);
    const std::string actual = ::testing::TempDir() + "program-list-actual.png";
    std::string error;
    ASSERT_TRUE(shot.writePng(actual, error)) << error;
    const ImageCompareResult r =
        comparePngs(actual, std::string(ZELKA_SOURCE_DIR) + "/tests/hosts/golden/program-list-1x.png");
    EXPECT_TRUE(r.match) << r.message;
    // Choosing "04 Funk Bass" (first column, fourth row) loads it; the whole panel follows.
    const RgbImage_c before = probe_.capture(child_);
    click(298 + 20, 2 + 6 + kRow * 3.5);
    EXPECT_TRUE(editor_->runUntil([&] { return started_->plugin().getProgram() == 3; }, 2s));
    editor_->run(150ms);
    EXPECT_FALSE(probe_.capture(child_).pixels() == before.pixels());
}

// Keys pressed with the pointer over the panel and the host's window focused are the host's (Ardour's
// space bar starts its transport), in every host's way of embedding: the host's top-level window gets
// them, and a real Right arrow there does not step our presets. While a menu is open its keys are its
// own: End and Return choose its last entry and the host sees neither. Once it has closed, the keys
// are the host's again.
class ZelkaHostKeysTest : public ::testing::TestWithParam<HostMode> {
protected:
    void SetUp() override {
        if (!zelka_gui::xvfbError().empty()) GTEST_SKIP() << zelka_gui::xvfbError();
    }
};

TEST_P(ZelkaHostKeysTest, KeysOverThePanelStayWithTheHostUnlessAMenuIsOpen) {
    StartedPlugin_c started(ZELKA_PLUGIN_PATH);
    ASSERT_TRUE(started.loaded()) << started.error();
    EditorWindow_c editor(started.plugin(), HostBehaviour_c::forMode(GetParam()));
    ASSERT_TRUE(editor.open()) << editor.error();
    WindowProbe_c probe;
    ASSERT_TRUE(probe.hasXTest());
    std::uint32_t child = 0;
    ASSERT_TRUE(editor.runUntil(
        [&] { return (child = probe.firstChild(editor.parentWindow())) != 0 && probe.isViewable(child); }, 3s));
    started.plugin().setParameter(kLfoWave, 0.0f);
    editor.run(100ms);
    const std::uint8_t space = probe.keycodeFor(0x20);
    const std::uint8_t right = probe.keycodeFor(0xff53);
    const std::uint8_t end = probe.keycodeFor(0xff57);
    const std::uint8_t enter = probe.keycodeFor(0xff0d);
    ASSERT_TRUE(space != 0 && right != 0 && end != 0 && enter != 0);

    // Over the panel, away from its menus; the host's window has the focus, as a window manager gives it.
    ASSERT_TRUE(probe.move(child, 600, 60));
    probe.focus(editor.topLevelWindow());
    ASSERT_EQ(started.plugin().getProgram(), 0);
    probe.key(space);
    probe.key(right);
    EXPECT_TRUE(editor.runUntil([&] { return editor.hostKeyPresses() == 2; }, 2s)) << "the host did not get its keys";
    editor.run(100ms);
    EXPECT_EQ(started.plugin().getProgram(), 0) << "the panel took the host's arrow key";

    // A menu: its keys are its own.
    probe.click(child, kWaveX, kWaveY);
    editor.run(150ms);
    probe.key(end);
    probe.key(enter);
    EXPECT_TRUE(editor.runUntil([&] { return started.plugin().getParameter(kLfoWave) > 0.9f; }, 2s))
        << "the menu did not take its keys";
    EXPECT_EQ(editor.hostKeyPresses(), 2);

    // Closed: the host's again.
    editor.run(100ms);
    probe.key(space);
    EXPECT_TRUE(editor.runUntil([&] { return editor.hostKeyPresses() == 3; }, 2s));
    EXPECT_EQ(started.plugin().getProgram(), 0);
    editor.close();
    EXPECT_EQ(editor.xErrors(), 0);
}

INSTANTIATE_TEST_SUITE_P(Hosts, ZelkaHostKeysTest,
                         ::testing::Values(HostMode::Plain, HostMode::Ardour, HostMode::Reaper, HostMode::Juce,
                                           HostMode::Bitwig, HostMode::NoIdle),
                         [](const ::testing::TestParamInfo<HostMode>& info) {
                             return std::string(HostBehaviour_c::name(info.param));
                         });

}  // namespace

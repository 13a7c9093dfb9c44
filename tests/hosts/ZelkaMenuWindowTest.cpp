// Our synth's menus in a real window (a private Xvfb), through the built plug-in and clicked with a
// user's hand (XTEST): a click opens a menu, a click on an entry changes the parameter and tells the
// host (begin edit, value, end edit), Escape closes, and no pointer grab is left behind. Also the
// picture of an open program list (the factory bank) against a stored one.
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

}  // namespace

// Our synth calls its host only on the host's own threads, whoever runs the editor's work: a knob
// dragged and a preset arrow clicked with a user's hand (XTEST), and a preset chosen in the import
// dialog, in every host's way of idling (no idle at all: our fallback pump) reach the host as
// begin edit, values and end edit on the host's threads, and the audio thread only asks the time and
// hands MIDI out.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/common/FakeDesktop.h"
#include "tests/hosts/GuiSession.h"
#include "tools/host/EditorWindow.h"
#include "tools/host/HostBehaviour.h"
#include "tools/host/WindowProbe.h"

namespace {

using namespace std::chrono_literals;
using zelka_gui::StartedPlugin_c;

constexpr int kCutoff = 11;
constexpr int kChangeSignal = 67;

class ZelkaHostThreadsTest : public ::testing::TestWithParam<HostMode> {
protected:
    void SetUp() override {
        if (!zelka_gui::xvfbError().empty()) GTEST_SKIP() << zelka_gui::xvfbError();
        started_ = std::make_unique<StartedPlugin_c>(ZELKA_PLUGIN_PATH);
        ASSERT_TRUE(started_->loaded()) << started_->error();
        editor_ = std::make_unique<EditorWindow_c>(started_->plugin(), HostBehaviour_c::forMode(GetParam()));
        ASSERT_TRUE(editor_->open()) << editor_->error();
        editor_->runUntil([&] { return (child_ = probe_.firstChild(editor_->parentWindow())) != 0 && probe_.isViewable(child_); },
                          3s);
        ASSERT_NE(child_, 0u);
        editor_->run(400ms);  // long enough for the fallback pump to take over where the host never idles
        started_->host().recorder().clear();
    }
    void TearDown() override {
        if (editor_) editor_->close();
    }
    int count(vst::int32 opcode, int index) {
        int n = 0;
        for (const HostCall_c& c : started_->host().recorder().calls(opcode)) n += c.index == index ? 1 : 0;
        return n;
    }
    void expectNoStrayCalls() {
        for (const HostCall_c& c : started_->host().recorder().strayCalls())
            ADD_FAILURE() << "opcode " << c.opcode << " index " << c.index << " from "
                          << (c.fromAudioThread ? "the audio thread" : "a thread of the plug-in's");
    }

    std::unique_ptr<StartedPlugin_c> started_;
    std::unique_ptr<EditorWindow_c> editor_;
    WindowProbe_c probe_;
    std::uint32_t child_ = 0;
};

TEST_P(ZelkaHostThreadsTest, EditsFromThePanelReachTheHostOnItsOwnThreads) {
    ASSERT_TRUE(probe_.hasXTest());
    // The cutoff knob (221, 24; 25 x 25) dragged up, then the next-preset arrow.
    probe_.move(child_, 233, 36);
    probe_.press();
    for (int step = 1; step <= 6; ++step) {
        probe_.move(child_, 233, 36 - 5 * step);
        editor_->run(30ms);
    }
    probe_.release();
    editor_->run(200ms);
    probe_.click(child_, 277, 257);
    editor_->run(300ms);
    // Whatever waited for a host call on the host's thread goes now.
    started_->plugin().getProgram();
    EXPECT_GE(count(vst::audioMasterAutomate, kCutoff), 1);
    EXPECT_GE(count(vst::audioMasterBeginEdit, kCutoff), 1);
    EXPECT_EQ(count(vst::audioMasterBeginEdit, kCutoff), count(vst::audioMasterEndEdit, kCutoff));
    EXPECT_GE(started_->host().recorder().count(vst::audioMasterUpdateDisplay), 1) << "the program change";
    expectNoStrayCalls();
}

TEST_P(ZelkaHostThreadsTest, APresetChosenInTheImportDialogReachesTheHostOnItsOwnThreads) {
    const std::string chosen = std::string(ZELKA_FACTORY_BANK) + "/17 Warm Pad.fxp";
    FakeDesktop desktop(0.2, chosen, 0);
    probe_.click(child_, 277, 244);  // import
    // The answer is taken in the editor's pass (the host's GUI thread, or our pump where the host never
    // idles); a loaded preset file is signalled to the host as an edit of entry 67.
    EXPECT_TRUE(editor_->runUntil(
        [&] {
            started_->plugin().getProgram();
            return count(vst::audioMasterAutomate, kChangeSignal) >= 2;
        },
        5s));
    expectNoStrayCalls();
}

INSTANTIATE_TEST_SUITE_P(Hosts, ZelkaHostThreadsTest,
                         ::testing::Values(HostMode::Plain, HostMode::Ardour, HostMode::Reaper, HostMode::Juce,
                                           HostMode::Bitwig, HostMode::NoIdle),
                         [](const ::testing::TestParamInfo<HostMode>& info) {
                             return std::string(HostBehaviour_c::name(info.param));
                         });

}  // namespace

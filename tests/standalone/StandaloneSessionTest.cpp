// The standalone program under a session manager (NSM), with a stand-in of ours for the server: it
// announces itself, opens into the session's folder under the client id as its JACK name, saves its
// state there when asked (and only then: SIGTERM quits without saving), and a second start opened into
// the same folder plays the saved sound. Its window is an optional GUI the session shows and hides.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/common/XvfbSession.h"
#include "tests/standalone/MockSessionManager.h"
#include "tests/standalone/StandaloneFixture.h"
#include "tests/standalone/WindowManagerSide.h"

namespace {

using Batch = JackTestRig::Batch;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class StandaloneSessionTest : public StandaloneFixture {
protected:
    void SetUp() override {
        StandaloneFixture::SetUp();
        if (IsSkipped()) return;
        ASSERT_TRUE(nsm_.valid());
    }
    // Starts zelka under the stand-in and opens it into folder as client id; checks the announcement.
    std::unique_ptr<ZelkaProcess> join(const std::vector<std::string>& args, const std::string& folder,
                                       const std::string& clientId, std::map<std::string, std::string> env = {}) {
        env.emplace("NSM_URL", nsm_.url());
        auto zelka = startZelka(args, env);
        MockSessionManager::Announce announce;
        EXPECT_TRUE(nsm_.acceptAnnounce(announce)) << zelka->output();
        EXPECT_EQ(announce.name, "Zelka");
        EXPECT_EQ(announce.executable, "zelka");
        EXPECT_EQ(announce.major, 1);
        EXPECT_EQ(announce.pid, zelka->pid());
        nsm_.open(folder, "Test Session", clientId);
        MockSessionManager::Reply reply;
        EXPECT_TRUE(nsm_.waitReply("/nsm/client/open", reply)) << zelka->output();
        EXPECT_TRUE(reply.ok) << reply.message << "\n" << zelka->output();
        EXPECT_TRUE(zelka->waitForOutput("running as JACK client \"" + clientId + "\"")) << zelka->output();
        return zelka;
    }

    MockSessionManager nsm_;
};

TEST_F(StandaloneSessionTest, OpensSavesAndQuitsInTheSessionsFolderAndReopensTheSound) {
    const std::string clientId = "Zelka.nTEST";
    const std::string folder = folder_ + "/Test Session/" + clientId;
    const std::string saved = StateFile_c::pathIn(folder);
    const Batch change{{0, {0xC0, 8}}};
    const Batch cutoff{{0, {0xB0, 80, 30}}};
    const Batch notes{{500, {0x90, 57, 110}}, {700, {0x90, 64, 90}}, {20000, {0x80, 57, 0}}, {20001, {0x80, 64, 0}}};
    constexpr std::uint32_t kFrames = 48000;
    std::string stored;
    {
        auto zelka = join({"--headless"}, folder, clientId);
        openRig(clientId);
        rig().startRecording(kFrames);
        ASSERT_NE(rig().play(change), UINT32_MAX);
        ASSERT_TRUE(zelka->waitForOutput("program 8 \"09 Saw Lead\"")) << zelka->output();
        ASSERT_NE(rig().play(cutoff), UINT32_MAX);
        ASSERT_NE(rig().play(notes), UINT32_MAX);  // the controller has been taken: a block has passed
        nsm_.save();
        MockSessionManager::Reply reply;
        ASSERT_TRUE(nsm_.waitReply("/nsm/client/save", reply)) << zelka->output();
        EXPECT_TRUE(reply.ok) << reply.message;
        stored = readFile(saved);
        EXPECT_FALSE(stored.empty()) << "nothing saved in " << folder;
        // A change after the save, then SIGTERM: the session's file keeps what was saved.
        ASSERT_NE(rig().play({{0, {0xC0, 3}}}), UINT32_MAX);
        ASSERT_TRUE(zelka->waitForOutput("program 3 \"04 Funk Bass\"")) << zelka->output();
        zelka->signal(SIGTERM);
        EXPECT_EQ(zelka->waitExit(), 0) << zelka->output();
        EXPECT_EQ(readFile(saved), stored) << "the state changed without a save";
        EXPECT_FALSE(std::filesystem::exists(stateFile())) << "a session's client wrote the settings folder's state";
    }
    ReferenceStart restored;
    bool missing = false;
    std::string error;
    ASSERT_TRUE(StateFile_c::readBank(saved, restored.bank, missing, error)) << error;

    auto zelka = join({"--headless"}, folder, clientId);
    EXPECT_TRUE(zelka->waitForOutput("program 8 \"09 Saw Lead\"")) << zelka->output();
    openRig(clientId);
    rig().startRecording(kFrames);
    const std::uint32_t base = rig().play(notes);
    ASSERT_NE(base, UINT32_MAX);
    ASSERT_TRUE(rig().waitRecorded(kFrames));
    expectSameAsPlugin(restored, at(base, notes), kFrames);
    ReferenceStart played;
    played.setup = change;
    played.setup.insert(played.setup.end(), cutoff.begin(), cutoff.end());
    expectSameAsPlugin(played, at(base, notes), kFrames, 1e-3f);
    zelka->signal(SIGTERM);
    EXPECT_EQ(zelka->waitExit(), 0) << zelka->output();
}

// With a display the panel is the session's optional GUI: shown at the start, hidden and shown when
// the session manager asks, hidden (not quit) when its window is closed.
TEST_F(StandaloneSessionTest, ThePanelIsAnOptionalGuiOfTheSession) {
    XvfbSession xvfb;
    if (!xvfb.running()) GTEST_SKIP() << "no private X server: " << xvfb.error();
    const std::string clientId = "Zelka.nGUI";
    auto zelka = startZelka({}, {{"NSM_URL", nsm_.url()}, {"DISPLAY", xvfb.display()}});
    MockSessionManager::Announce announce;
    ASSERT_TRUE(nsm_.acceptAnnounce(announce)) << zelka->output();
    EXPECT_EQ(announce.capabilities, ":optional-gui:");
    nsm_.open(folder_ + "/gui/" + clientId, "Test Session", clientId);
    MockSessionManager::Reply reply;
    ASSERT_TRUE(nsm_.waitReply("/nsm/client/open", reply)) << zelka->output();
    EXPECT_TRUE(reply.ok);
    std::string state;
    ASSERT_TRUE(nsm_.waitGuiState(state));
    EXPECT_EQ(state, "/nsm/client/gui_is_shown");
    nsm_.hideGui();
    ASSERT_TRUE(nsm_.waitGuiState(state));
    EXPECT_EQ(state, "/nsm/client/gui_is_hidden");
    WindowManagerSide manager;
    EXPECT_TRUE(manager.gone("Zelka Free"));
    nsm_.showGui();
    ASSERT_TRUE(nsm_.waitGuiState(state));
    EXPECT_EQ(state, "/nsm/client/gui_is_shown");
    const xcb_window_t top = manager.find("Zelka Free");
    ASSERT_NE(top, 0u);
    manager.close(top);
    ASSERT_TRUE(nsm_.waitGuiState(state));
    EXPECT_EQ(state, "/nsm/client/gui_is_hidden");
    EXPECT_TRUE(manager.gone("Zelka Free"));
    // Still running: a save is answered.
    nsm_.save();
    ASSERT_TRUE(nsm_.waitReply("/nsm/client/save", reply)) << zelka->output();
    EXPECT_TRUE(reply.ok);
    zelka->signal(SIGTERM);
    EXPECT_EQ(zelka->waitExit(), 0) << zelka->output();
}

}  // namespace

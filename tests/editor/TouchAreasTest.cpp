// The invisible command areas (page switches, preset arrows, random sound) and the file-dialog
// buttons of the preset import and export.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "editor/CFileDialog3Pl.h"
#include "editor/CTouchAreaPl.h"
#include "platform/ChildProcess.h"
#include "platform/FileDialog.h"
#include "tests/common/FakeDesktop.h"
#include "tests/editor/ControlRig.h"

using gui::kAlt;
using gui::kLButton;
using gui::kMButton;
using gui::kRButton;
using gui::kShift;
using Log = std::vector<std::string>;

namespace {

// The preset arrows (tags 93 and 94), the random-sound area (103) and a page switch (69).
struct AreaRig : ControlRig {
    AreaRig() {
        // The arguments after the synth are the action and its two values; an "action 16 -1 0" is
        // what a press on up sends. The trailing true makes the arrows repeat while held, and the
        // random area omits it and sends once.
        up = page->add<CTouchAreaPl>(gui::CRect::make(270, 225, 15, 13), nullptr, 93, &synth, 16, -1, 0, true);
        down = page->add<CTouchAreaPl>(gui::CRect::make(270, 251, 15, 13), nullptr, 94, &synth, 15, -1, 0, true);
        random = attach(103, std::make_unique<CTouchAreaPl>(gui::CRect::make(429, 252, 30, 12), nullptr, 103, &synth, 50,
                                                            -1, 0));
        pageSwitch = page->add<CTouchAreaPl>(gui::CRect::make(48, 250, 205, 25), nullptr, 69, &synth, 51, 0, 0);
        // Clearing the log drops anything the construction logged.
        takeLog();
    }
    CTouchAreaPl* up;
    CTouchAreaPl* down;
    CTouchAreaPl* random;
    CTouchAreaPl* pageSwitch;
};

TEST(TouchArea, RepeatsWhileHeldAfter480MsThenFasterDownToEvery200Ms) {
    // The same timing is checked with the idle pass every 1, 10 and 30 ms.
    for (int idleStep : {1, 10, 30}) {
        AreaRig rig;
        rig.press(277, 230, kLButton);
        rig.idleUntil(3000, idleStep);
        rig.release(277, 230);
        rig.idleUntil(5000, idleStep);
        // Sent at 0, then after 480, 440, 400, 360, 320, 280, 240, 200, 200 ... ms.
        std::vector<std::int64_t> expected;
        // These are the running sums of the gaps: 480, then +440 = 920, +400 = 1320, and so on
        // down to steps of 200. They stop at 2920 because the release comes at 3000.
        for (std::int64_t due : {0, 480, 920, 1320, 1680, 2000, 2280, 2520, 2720, 2920})
            expected.push_back((due + idleStep - 1) / idleStep * idleStep);  // the first pass at or after it
        EXPECT_EQ(rig.synth.actionTimes, expected) << "idle every " << idleStep << " ms";
        EXPECT_EQ(rig.synth.log.front(), "action 16 -1 0");
        // The repeat timer must be gone after the release.
        EXPECT_EQ(rig.frame.timerCount(), 0);
    }
}

TEST(TouchArea, RepeatsWithTheRightButtonButNotTheMiddleOne) {
    AreaRig rig;
    rig.press(277, 256, kRButton);
    rig.idleUntil(1000, 10);
    rig.release(277, 256, kRButton);
    // Within 1000 ms the right button fires at 0, 480 and 920, so three actions.
    EXPECT_EQ(rig.takeLog(), (Log{"action 15 -1 0", "action 15 -1 0", "action 15 -1 0"}));
    rig.press(277, 256, kMButton);
    rig.idleUntil(2000, 10);
    rig.release(277, 256, kMButton);
    EXPECT_TRUE(rig.takeLog().empty());
}

TEST(TouchArea, SendsOnceWithoutRepeatAndTheAltActionWithAlt) {
    AreaRig rig;
    // With Alt held, the random area sends 17 with 3 and 4 instead of its own action.
    rig.random->setAltAction(17, 3, 4);
    rig.press(440, 256);
    // Holding the area without repeat for two seconds still sends only one action.
    rig.idleUntil(2000, 10);
    rig.release(440, 256);
    // Moving the clock on keeps each later press a separate gesture.
    rig.now += 1000;
    rig.press(440, 256, kLButton | kAlt);
    rig.release(440, 256);
    rig.up->setAltAction(18, -1, 1);
    rig.now += 1000;
    rig.press(277, 230, kLButton | kAlt);
    rig.release(277, 230);
    EXPECT_EQ(rig.takeLog(), (Log{"action 50 -1 0", "action 17 3 4", "action 18 -1 1"}));
}

TEST(TouchArea, AWheelOverAPageSwitchSwapsThePageAndOverTheOtherAreasDoesNothing) {
    AreaRig rig;
    EXPECT_EQ(rig.pageSwitch->getControlType(), CControlPl::kPageSwitch);
    rig.wheel(277, 230, 1);   // preset arrows
    rig.wheel(277, 256, -1);
    rig.wheel(440, 256, 1);   // random sound
    // Wheels over the arrows and the random area send nothing.
    EXPECT_TRUE(rig.takeLog().empty());
    rig.wheel(100, 260, -1);
    rig.click(100, 260);
    // A wheel over the page switch sends the same action as a click on it.
    EXPECT_EQ(rig.takeLog(), (Log{"action 51 0 0", "action 51 0 0"}));
}

// The import button (tag 91) over the fake synth, with a dialog that answers as the test says.
struct DialogRig : ControlRig {
    DialogRig() {
        // Entry 91 is a text entry in the fake, so a chosen path arrives through
        // setParameterFromText.
        button = attach(91, std::make_unique<CFileDialog3Pl>(gui::CRect::make(270, 238, 15, 13), nullptr, 91, &synth));
        button->setTitle("Import Zelka Sound Program");
        button->setFilter("Standard FXP format", "*.fxp");
        button->setRegistryName("ZelkaPresets");
        // The alternative action is 13 with the values 92 and 0. Alt with Shift sends it instead
        // of opening a dialog.
        button->setAltAction(13, 92, 0);
        takeLog();
    }
    CFileDialog3Pl* button;
};

struct RunnerScope {
    // The runner answers dialogs for as long as the scope lives. The destructor clears it so later
    // tests do not see it.
    explicit RunnerScope(FileDialog_c::Runner runner) { FileDialog_c::setRunner(std::move(runner)); }
    ~RunnerScope() { FileDialog_c::setRunner(nullptr); }
};

TEST(FileDialogButton, AChosenPathBecomesTheTextOfTheEntryAndACancelSendsNothing) {
    std::vector<FileDialog_c::Request> asked;
    std::string answer = "/home/someone/Sounds/Pad.fxp";
    // The fake runner records each request, writes the answer into the path and returns false for
    // an empty answer, which acts as a cancel.
    RunnerScope scope([&](const FileDialog_c::Request& r, std::string& path) {
        asked.push_back(r);
        path = answer;
        return !answer.empty();
    });
    DialogRig rig;
    rig.click(277, 244);
    // The second click gets an empty answer, so it is a cancel and must log nothing.
    answer.clear();
    rig.click(277, 244);
    EXPECT_EQ(rig.takeLog(), (Log{"text 91 /home/someone/Sounds/Pad.fxp"}));
    EXPECT_EQ(rig.synth.storedText(91), "/home/someone/Sounds/Pad.fxp");
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].title, "Import Zelka Sound Program");
    EXPECT_EQ(asked[0].description, "Standard FXP format");
    EXPECT_EQ(asked[0].patterns, (std::vector<std::string>{"*.fxp"}));
    EXPECT_EQ(asked[0].mode, FileDialog_c::kOpen);
}

TEST(FileDialogButton, AltShiftSendsTheAlternativeActionInsteadOfADialog) {
    int dialogs = 0;
    // The comma expression counts the dialog and then answers false, a cancel.
    RunnerScope scope([&](const FileDialog_c::Request&, std::string&) { return ++dialogs, false; });
    DialogRig rig;
    // Alt alone still opens the dialog. Only Alt with Shift sends the alternative action.
    rig.click(277, 244, kLButton | kAlt);  // Alt alone: the dialog
    rig.click(277, 244, kLButton | kAlt | kShift);
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(rig.takeLog(), (Log{"action 13 92 0"}));
}

TEST(FileDialogButton, ThePressReturnsAtOnceAndTheAnswerComesWithALaterPoll) {
    FakeDesktop desktop(0.3, "/tmp/zelka sounds/Chosen.fxp", 0);
    DialogRig rig;
    const auto t0 = std::chrono::steady_clock::now();
    rig.click(277, 244);
    // Returning in under 200 ms shows the click did not wait for the dialog.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(200)) << "the press waited";
    EXPECT_TRUE(rig.button->isDialogOpen());
    rig.click(277, 244);  // a second press while it is open starts nothing
    EXPECT_TRUE(rig.takeLog().empty());
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The answer is delivered while children are polled under the synth's dialog owner. The loop
    // ends when none are running or after 5 s.
    while (platform::pollChildren(rig.synth.dialogOwner()) > 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(rig.takeLog(), (Log{"text 91 /tmp/zelka sounds/Chosen.fxp"}));
    EXPECT_FALSE(rig.button->isDialogOpen());
}

// The editor closed while the dialog was open: the file the user chose still reaches the synth.
TEST(FileDialogButton, AButtonDestroyedWhileItsDialogIsOpenHandsTheAnswerToTheSynth) {
    FakeDesktop desktop(0.2, "/tmp/Late.fxp", 0);
    DialogRig rig;
    rig.click(277, 244);
    ASSERT_TRUE(rig.button->isDialogOpen());
    rig.edit(91).detach();
    // The edit is detached and the button destroyed while its dialog is still running.
    rig.page->removeAndDestroy(rig.button);  // the editor closes
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (platform::pollChildren(rig.synth.dialogOwner()) > 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // No dialog process may be left running under the owner.
    EXPECT_EQ(platform::runningChildren(rig.synth.dialogOwner()), 0);
    EXPECT_EQ(rig.takeLog(), (Log{"text 91 /tmp/Late.fxp"}));
}

}  // namespace

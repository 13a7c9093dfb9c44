// Message boxes, questions and file dialogs are child processes that nobody waits for: the call
// returns at once and the answer comes in through a later poll of the owner. A fake dialog program
// on PATH stands in for zenity; it answers after a delay, as a user would.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <iterator>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "tests/common/FakeDesktop.h"
#include "tests/common/TempSettingsFolder.h"

namespace {

using Clock = std::chrono::steady_clock;

// Polls the owner until nothing of it runs any more (at most 5 s).
void pollUntilAnswered(const void* owner) {
    const auto end = Clock::now() + std::chrono::seconds(5);
    while (platform::pollChildren(owner) > 0 && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

double secondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// This process's children (from /proc), or only those that are zombies.
std::set<int> childProcesses(bool zombiesOnly) {
    std::set<int> found;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return found;
    while (const dirent* entry = ::readdir(proc)) {
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        const std::size_t close = line.rfind(')');  // after the command name, which may hold spaces
        if (close == std::string::npos || close + 4 >= line.size()) continue;
        const char state = line[close + 2];
        const int parent = std::atoi(line.c_str() + close + 4);
        if (parent == ::getpid() && (!zombiesOnly || state == 'Z')) found.insert(std::atoi(entry->d_name));
    }
    ::closedir(proc);
    return found;
}

TEST(DialogChild, AQuestionReturnsAtOnceAndIsAnsweredByALaterPoll) {
    for (int status : {0, 1}) {
        FakeDesktop desktop(0.3, "", status);
        const int owner = 0;
        int answers = 0;
        bool yes = false;
        const auto t0 = Clock::now();
        platform::askYesNo(&owner, "Overwrite existing file ?", "Test", [&](bool y) {
            ++answers;
            yes = y;
        });
        EXPECT_LT(secondsSince(t0), 0.2) << "the question waited for its answer";
        EXPECT_EQ(answers, 0);
        EXPECT_EQ(platform::pollChildren(nullptr), 0) << "another owner's poll does not answer it";
        EXPECT_EQ(answers, 0);
        pollUntilAnswered(&owner);
        EXPECT_EQ(answers, 1);
        EXPECT_EQ(yes, status == 0);
    }
}

TEST(DialogChild, AMessageBoxIsShownAndForgotten) {
    FakeDesktop desktop(0.5, "", 0);
    const auto t0 = Clock::now();
    platform::showError("Load Error", "the file could not be read");
    EXPECT_LT(secondsSince(t0), 0.2);
}

TEST(DialogChild, AFileDialogAnswersLaterAndACancelledOwnerHearsNothing) {
    TempSettingsFolder settings;
    FakeDesktop desktop(0.2, "/tmp/some folder/chosen.fxp", 0);
    const int owner = 0;
    FileDialog_c dialog;
    dialog.setFilter("Standard FXP format", "*.fxp");
    std::string chosen = "(none)";
    const auto t0 = Clock::now();
    ASSERT_TRUE(dialog.start(&owner, [&](const std::string& path) { chosen = path; }));
    EXPECT_LT(secondsSince(t0), 0.15);
    EXPECT_TRUE(dialog.isOpen());
    EXPECT_FALSE(dialog.start(&owner, [](const std::string&) {})) << "one dialog at a time";
    pollUntilAnswered(&owner);
    EXPECT_EQ(chosen, "/tmp/some folder/chosen.fxp");
    EXPECT_FALSE(dialog.isOpen());

    // An owner that goes away first: the child is ended and its answer never delivered.
    FileDialog_c second;
    bool called = false;
    const std::set<int> before = childProcesses(false);
    ASSERT_TRUE(second.start(&owner, [&](const std::string&) { called = true; }));
    platform::cancelChildren(&owner);
    EXPECT_EQ(platform::runningChildren(&owner), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Nobody polls any more (the owner may have been the last instance): no zombie is left.
    for (int pid : childProcesses(true)) EXPECT_TRUE(before.count(pid) != 0) << "zombie " << pid;
    platform::pollChildren(&owner);
    EXPECT_FALSE(called);
}

// A dialog stays above the window its owner names (zenity's --attach), and what the dialog program
// says on its standard error stays out of the host's log.
TEST(DialogChild, ADialogIsAttachedToItsOwnersWindowAndItsErrorsStayQuiet) {
    TempSettingsFolder settings;
    FakeDesktop desktop(0, "", 0);
    const std::string arguments = desktop.folder() + "/arguments";
    std::ofstream(desktop.folder() + "/zenity") << "#!/bin/sh\necho \"$@\" > '" << arguments
                                                << "'\necho GTK-WARNING-NOISE >&2\nprintf '/tmp/x.fxp\\n'\n";
    const int owner = 0;
    platform::setDialogParentWindow(&owner, 0x2a00007);
    // Our own standard error goes to a file for the length of the dialog.
    char errorPath[] = "/tmp/zelka-stderr-XXXXXX";
    const int errorFile = ::mkstemp(errorPath);
    ASSERT_GE(errorFile, 0);
    const int savedError = ::dup(2);
    ::dup2(errorFile, 2);
    FileDialog_c dialog;
    std::string chosen;
    ASSERT_TRUE(dialog.start(&owner, [&](const std::string& path) { chosen = path; }));
    pollUntilAnswered(&owner);
    ::dup2(savedError, 2);
    ::close(savedError);
    platform::setDialogParentWindow(&owner, 0);
    EXPECT_EQ(chosen, "/tmp/x.fxp");
    std::ifstream args(arguments);
    std::string line;
    std::getline(args, line);
    EXPECT_NE(line.find("--attach=" + std::to_string(0x2a00007)), std::string::npos) << line;
    std::ifstream errors(errorPath);
    const std::string logged((std::istreambuf_iterator<char>(errors)), std::istreambuf_iterator<char>());
    EXPECT_EQ(logged.find("GTK-WARNING-NOISE"), std::string::npos) << logged;
    ::close(errorFile);
    ::unlink(errorPath);
}

}  // namespace

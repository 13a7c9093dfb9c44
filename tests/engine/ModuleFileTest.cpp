/*
 * Tests how a module's parameters are saved to and loaded from module files, how the module file
 * actions drive the file dialog, and how the dialog handles overwrite questions, extensions and
 * its remembered folder. `DialogScript` replaces the dialog runner and the message handler for the
 * lifetime of one test, so every dialog answers at once with a scripted path and every question
 * with a scripted yes or no. `ModuleManager_c` is built on a `ProgramRig`'s core and host. It is
 * driven either directly, through `saveModuleFile` and `loadModuleFile`, or through
 * `moduleFileAction`, which opens the dialog first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ProgramRig.h"
#include "modules/FilterSV3.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "presets/ChunkReader.h"
#include "presets/ModuleFile.h"
#include "settings/SettingsAccess.h"
#include "tests/common/FakeDesktop.h"

namespace {

// Answers every file dialog with a fixed path and records what it was asked; questions get `yes`.
struct DialogScript {
    // Both hooks are installed here and the previous ones kept, so the scripted answers hold only
    // while this object lives and must be created before the manager or dialog is used.
    DialogScript() {
        previousRunner = FileDialog_c::setRunner([this](const FileDialog_c::Request& r, std::string& path) {
            requests.push_back(r);
            path = answer;
            // An empty `answer` makes the runner report failure, which the tests use as a
            // cancelled dialog.
            return !answer.empty();
        });
        previousHandler = platform::setMessageHandler([this](const platform::Message& m) {
            questions.push_back(m.title + ": " + m.text);
            return yes;
        });
    }
    // Restores the earlier runner and handler, so tests that follow are not answered by this
    // script.
    ~DialogScript() {
        FileDialog_c::setRunner(previousRunner);
        platform::setMessageHandler(previousHandler);
    }
    std::string answer;
    // Answer given to every message question; false by default, so overwrite questions are
    // declined unless a test sets it.
    bool yes = false;
    std::vector<FileDialog_c::Request> requests;
    std::vector<std::string> questions;
    FileDialog_c::Runner previousRunner;
    platform::MessageHandler previousHandler;
};

// The first module of the filter and first-oscillator groups, fetched fresh each time rather than
// kept as pointers.
Part_c* filterModule(ProgramRig& rig) { return rig.core.getModuleGroup(ZelkaAssembly_c::kGroupFilter)->getModule(0); }
Part_c* oscillatorModule(ProgramRig& rig) { return rig.core.getModuleGroup(ZelkaAssembly_c::kGroupOsc1)->getModule(0); }

}  // namespace

TEST(ModuleFiles, SaveAndLoadRestoreTheModuleAndForeignFilesChangeNothing) {
    ProgramRig rig;
    TempFolder folder;
    ModuleManager_c manager(rig.core, rig.host);
    ParaSet_c* filter = rig.groupSet(ZelkaAssembly_c::kGroupFilter);
    filter->setValue(0, FilterSV3_c::kResonance, 63);
    filter->setValue(0, FilterSV3_c::kCutoff, 1234);
    const std::string path = folder.path("filter.MOD");
    // Saves instrument 0; the file is expected to be exactly the set's data block, with the tag
    // "VFS0" in its first word and its own total size in the second.
    ASSERT_TRUE(manager.saveModuleFile(filterModule(rig), path, 0));
    const std::vector<unsigned char> file = TempFolder::read(path);
    ASSERT_EQ(static_cast<int>(file.size()), filter->getDataSize(0));
    EXPECT_EQ(wordAt(file, 0), tag("VFS0"));
    EXPECT_EQ(wordAt(file, 4), static_cast<std::int32_t>(file.size()));

    // Resetting before the load shows that the values 63 and 1234 come back from the file and not
    // from the set.
    filter->resetSet(0);
    ASSERT_TRUE(manager.loadModuleFile(filterModule(rig), path, 0));
    EXPECT_EQ(filter->getValue(0, FilterSV3_c::kResonance), 63);
    EXPECT_EQ(filter->getValue(0, FilterSV3_c::kCutoff), 1234);

    // Another module's file, a size word beyond the file, a size of 0: rejected, nothing changes.
    ASSERT_TRUE(manager.saveModuleFile(oscillatorModule(rig), folder.path("osc.MOD"), 0));
    // Damaged copies: a size word 4 bytes larger than the file, a size word of 0, and a 2-byte
    // file too short to hold the header.
    std::vector<unsigned char> longer = file;
    ChunkReader_c::putWord(longer.data(), 4, static_cast<std::int32_t>(file.size() + 4));
    folder.write("longer.MOD", longer);
    std::vector<unsigned char> zero = file;
    ChunkReader_c::putWord(zero.data(), 4, 0);
    folder.write("zero.MOD", zero);
    folder.write("tiny.MOD", {0x30, 0x53});
    // A marker value: each rejected load below must leave resonance at 5.
    filter->setValue(0, FilterSV3_c::kResonance, 5);
    for (const char* name : {"osc.MOD", "longer.MOD", "zero.MOD", "tiny.MOD", "missing.MOD"}) {
        EXPECT_FALSE(manager.loadModuleFile(filterModule(rig), folder.path(name), 0)) << name;
        EXPECT_EQ(filter->getValue(0, FilterSV3_c::kResonance), 5) << name;
    }
    // Index 3 is expected to fail as a missing instrument even with a valid file.
    EXPECT_FALSE(manager.loadModuleFile(filterModule(rig), path, 3));  // no such instrument
    // After all the loads and rejections the rig still produces sound above 0.001.
    EXPECT_GT(rig.play(), 0.001f);
}

TEST(ModuleFiles, ActionsRunTheDialogAndKeepARestorePoint) {
    ProgramRig rig;
    TempFolder folder;
    DialogScript script;
    ModuleManager_c manager(rig.core, rig.host);
    ParaSet_c* filter = rig.groupSet(ZelkaAssembly_c::kGroupFilter);

    filter->setValue(0, FilterSV3_c::kResonance, 33);
    script.answer = folder.path("f.MOD");
    // A save action runs exactly one dialog; its title is the name passed in followed by " Module
    // Parameters", and its description is that name.
    manager.moduleFileAction(filterModule(rig), 0, ModuleManager_c::kSave, "ECS");
    ASSERT_EQ(script.requests.size(), 1u);
    EXPECT_EQ(script.requests[0].mode, FileDialog_c::kSave);
    EXPECT_EQ(script.requests[0].title, "ECS Module Parameters");
    EXPECT_EQ(script.requests[0].description, "ECS");
    EXPECT_EQ(script.requests[0].patterns, std::vector<std::string>{"*.MOD"});
    // The dialog's registry name and the setting key are spelled differently ("Free_MOD_" against
    // "FreeMod_"), and the test expects both exact strings.
    EXPECT_EQ(manager.dialog().getRegistryName(), "Zelka Free_MOD_ECS");
    char stored[320];
    ASSERT_TRUE(readSetting("Zelka FreeMod_ECS", stored, sizeof stored));
    EXPECT_EQ(std::string(stored), "/nonexistent/Zelka FreeMod/ECS");

    // Capture keeps a restore point, reset clears resonance to 0, and restore brings back the
    // captured 33.
    manager.moduleFileAction(filterModule(rig), 0, ModuleManager_c::kCapture, "ECS");
    manager.moduleFileAction(filterModule(rig), 0, ModuleManager_c::kReset, "ECS");
    EXPECT_EQ(filter->getValue(0, FilterSV3_c::kResonance), 0);
    manager.moduleFileAction(filterModule(rig), 0, ModuleManager_c::kRestore, "ECS");
    EXPECT_EQ(filter->getValue(0, FilterSV3_c::kResonance), 33);
    // A restore point of another kind is not read into this module.
    manager.moduleFileAction(oscillatorModule(rig), 0, ModuleManager_c::kCapture, "ECS");
    filter->setValue(0, FilterSV3_c::kResonance, 1);
    manager.moduleFileAction(filterModule(rig), 0, ModuleManager_c::kRestore, "ECS");
    EXPECT_EQ(filter->getValue(0, FilterSV3_c::kResonance), 1);

    // Load opens an open-mode dialog on f.MOD, saved earlier with resonance 33, which replaces the
    // current 1.
    manager.moduleFileAction(filterModule(rig), 0, ModuleManager_c::kLoad, "ECS");
    EXPECT_EQ(script.requests.back().mode, FileDialog_c::kOpen);
    EXPECT_EQ(filter->getValue(0, FilterSV3_c::kResonance), 33);
    // With an empty answer the runner fails, so the load changes nothing.
    script.answer.clear();  // cancelled
    manager.moduleFileAction(filterModule(rig), 0, ModuleManager_c::kLoad, "ECS");
    EXPECT_EQ(filter->getValue(0, FilterSV3_c::kResonance), 33);
}

// A load or save asked for while the file dialog is open is dropped, and its completion runs at once
// (the controller assignment waits for it to go back to "Off").
TEST(ModuleFiles, ARequestWhileTheDialogIsOpenFinishesAtOnce) {
    ProgramRig rig;
    // No `DialogScript` is installed here, so the first load leaves the dialog open.
    FakeDesktop desktop(0.5, "", 1);
    ModuleManager_c manager(rig.core, rig.host);
    int first = 0, second = 0;
    manager.moduleFileAction(filterModule(rig), 0, ModuleManager_c::kLoad, "ECS", [&] { ++first; });
    ASSERT_TRUE(manager.dialog().isOpen());
    // The second request comes while the dialog is open: its completion runs at once, while the
    // first completion has not run yet.
    manager.moduleFileAction(filterModule(rig), 0, ModuleManager_c::kSave, "ECS", [&] { ++second; });
    EXPECT_EQ(second, 1);
    EXPECT_EQ(first, 0);
    // Closes the dialog still open under the host's dialog owner before the rig is destroyed.
    platform::cancelChildren(rig.host.dialogOwner());
}

// With a test runner the dialog answers at once: the path start hands to its completion.
std::string runNow(FileDialog_c& dialog) {
    // A sentinel that tells a completion that never ran apart from one that received an empty
    // path.
    std::string chosen = "(not answered)";
    EXPECT_TRUE(dialog.start(nullptr, [&](const std::string& path) { chosen = path; }));
    EXPECT_FALSE(dialog.isOpen());
    return chosen;
}

TEST(FileDialog, SaveAsksBeforeOverwritingAndRemembersTheFolder) {
    TempSettingsFolder settings;
    TempFolder folder;
    DialogScript script;
    folder.write("old.fxp", {1, 2, 3});
    FileDialog_c dialog;
    dialog.setTitle("Export Zelka Sound Program");
    dialog.setFilter("Standard FXP format", "*.fxp");
    dialog.setMode(FileDialog_c::kSave);
    dialog.setRegistryName("ZelkaPresets");
    // The filter text is the description, a NUL, the pattern and a NUL: 19 + 1 + 5 + 1 = 26 bytes,
    // which is why the length is given explicitly.
    EXPECT_EQ(dialog.filterText(), std::string("Standard FXP format\0*.fxp\0", 26));

    // The file already exists and the question is answered no, so the dialog yields an empty path
    // and the file keeps its 3 bytes.
    script.answer = folder.path("old.fxp");
    script.yes = false;
    EXPECT_EQ(runNow(dialog), "");
    ASSERT_EQ(script.questions.size(), 1u);
    EXPECT_EQ(script.questions[0], "Export Zelka Sound Program: Overwrite existing file ?");
    EXPECT_EQ(TempFolder::read(folder.path("old.fxp")), (std::vector<unsigned char>{1, 2, 3}));

    script.yes = true;
    EXPECT_EQ(runNow(dialog), folder.path("old.fxp"));
    // A new name without extension gets the filter's; no question for a new file.
    script.answer = folder.path("sub/new");
    // "sub/new" has no extension, so it gets ".fxp"; the file does not exist, so no question is
    // asked and the count stays at 2.
    EXPECT_EQ(runNow(dialog), folder.path("sub/new.fxp"));
    EXPECT_EQ(script.questions.size(), 2u);
    char stored[320];
    // The folder of the last chosen file, here "sub", is stored under the dialog's registry name.
    ASSERT_TRUE(readSetting("ZelkaPresets", stored, sizeof stored));
    EXPECT_EQ(std::string(stored), folder.path("sub"));

    // The next dialog starts in the remembered folder; a cancelled one returns nothing.
    FileDialog_c open;
    open.setRegistryName("ZelkaPresets");
    script.answer.clear();
    EXPECT_EQ(runNow(open), "");
    EXPECT_EQ(script.requests.back().startFolder, folder.path("sub"));
    EXPECT_EQ(script.requests.back().title, "File Dialog");
    EXPECT_EQ(script.requests.back().patterns, std::vector<std::string>{"*.*"});
}

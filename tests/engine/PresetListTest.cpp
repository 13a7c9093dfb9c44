/*
 * Tests for preset files, through the `ProgramRig` harness: path helpers, the accepted file ids,
 * the saved file layout, rejecting bad files, folder listings, selection by index, folder and
 * step, saving, program names for the host, the factory bank, and where that bank is looked for.
 * Each test builds files in a `TempFolder`, saves them with `savePreset` or writes raw bytes, then
 * drives `rig.presets` and checks the rig's sound, its parameter groups and the change signals and
 * messages its host records. `header` writes raw fxp headers whose id and size field can be set to
 * bad values. A preset must be saved before any rig loads or lists it.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "ProgramRig.h"
#include "modules/ZelkaGlo.h"
#include "presets/Disk.h"
#include "presets/FileList.h"
#include "presets/FxpFile.h"

namespace {

// Reads the program name of instrument 0 from the globals group into a 64-byte buffer, so tests
// can tell which preset was loaded.
std::string programName(ProgramRig& rig) {
    char name[64];
    rig.groupSet(ZelkaAssembly_c::kGroupGlobals)->getString(0, ZelkaGlo_c::kPrgName, name, sizeof name);
    return name;
}

// A preset file holding rig's current sound under the sound name.
void savePreset(ProgramRig& rig, const std::string& path, const char* name) {
    // Creates the parent folder first, so callers can name nested paths such as "Pads/One.fxp".
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    rig.chunk.setProgramName(name);
    // A fatal assertion in a void helper returns only from the helper, so the calling test goes on
    // after a failed save.
    ASSERT_GT(rig.presets.savePresetFile(0, path), 0) << path;
}

// Builds a header of `kHeaderBytes` bytes for a sound of `size` bytes, then overwrites its four id
// bytes at offset 16 exactly as given. For example, "EBRK" is written unchanged, which is the id
// KRBE stored little-endian.
std::vector<unsigned char> header(const char* id, std::uint32_t size) {
    std::vector<unsigned char> h(FxpFile_c::kHeaderBytes, 0);
    FxpFile_c::writeHeader(h.data(), "x", static_cast<int>(size));
    std::memcpy(h.data() + 16, id, 4);
    return h;
}

}  // namespace

// `folderOf` drops the last component but keeps a lone root ("/"). A bare name has an empty
// folder, and the colon in "C:Init.fxp" also splits, leaving "C".
TEST(PresetFiles, PathRules) {
    const struct { const char* path; const char* folder; const char* last; } split[] = {
        {"/home/u/Zelka 3 Banks/ZelkaFREE/Init.fxp", "/home/u/Zelka 3 Banks/ZelkaFREE", "Init.fxp"},
        {"C:\\Program Files\\Zelka 3 Banks\\Bass\\Deep.fxp", "C:\\Program Files\\Zelka 3 Banks\\Bass", "Deep.fxp"},
        {"/Init.fxp", "/", "Init.fxp"},
        {"Init.fxp", "", "Init.fxp"},
        {"C:Init.fxp", "C", "Init.fxp"},
    };
    for (const auto& c : split) {
        EXPECT_EQ(Disk_c::folderOf(c.path), c.folder) << c.path;
        EXPECT_EQ(Disk_c::lastComponent(c.path), c.last) << c.path;
    }
    EXPECT_TRUE(Disk_c::isAbsolute("/a"));
    EXPECT_FALSE(Disk_c::isAbsolute("Zelka 3 Banks/ZelkaFREE"));
    EXPECT_EQ(Disk_c::withoutExtension("Pad.v2.fxp"), "Pad.v2");
    std::string joined = "unchanged";
    // `join` adds a separator only when the folder does not already end in one.
    EXPECT_TRUE(Disk_c::join("/a/", "b", joined));
    EXPECT_EQ(joined, "/a/b");
    EXPECT_TRUE(Disk_c::join("/a", "b", joined));
    EXPECT_EQ(joined, "/a/b");
    // 315 characters plus the separator and "b" give 317, which is accepted.
    EXPECT_TRUE(Disk_c::join(std::string(315, 'x'), "b", joined));  // 317 characters
    // 316 + 1 + 1 = 318 is refused, and `joined` keeps the 317 characters of the previous call.
    EXPECT_FALSE(Disk_c::join(std::string(316, 'x'), "b", joined));
    EXPECT_EQ(joined.size(), 317u);
}

TEST(PresetFiles, AcceptedIdsInEitherByteOrder) {
    const struct { const char* id; bool accepted; } ids[] = {
        {"KrZf", true}, {"fZrK", true}, {"KRBE", true}, {"EBRK", true}, {"KRBD", true},
        {"KRBF", false}, {"RBD,", false}, {",KRB", false}, {"krzf", false},
    };
    // Each id is read as a big-endian word, so "fZrK" is "KrZf" stored in reverse. "KRBD" is
    // accepted but not its reverse "RBD,", and case matters ("krzf").
    for (const auto& c : ids) {
        EXPECT_EQ(FxpFile_c::isAcceptedId(FxpFile_c::bigEndianAt(reinterpret_cast<const unsigned char*>(c.id), 0),
                                          FxpFile_c::kAcceptedIds),
                  c.accepted)
            << c.id;
    }
}

TEST(PresetFiles, ASavedPresetHasTheStandardLayoutAndLoadsBack) {
    ProgramRig a;
    TempFolder folder;
    a.groupSet(ZelkaAssembly_c::kGroupFilter)->setValue(0, 4, 42);
    a.chunk.setProgramName("Warm");
    const std::vector<unsigned char> sound = a.sound();
    const std::string path = folder.path("Warm.fxp");
    savePreset(a, path, "Warm");
    const std::vector<unsigned char> file = TempFolder::read(path);
    // The file is a 60-byte header followed by the sound data, unchanged.
    ASSERT_EQ(file.size(), 60 + sound.size());
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "CcnK");
    // The word at offset 4 holds 0 rather than a byte count.
    EXPECT_EQ(wordAt(file, 4), 0);
    EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 12), "FPCh");
    EXPECT_EQ(FxpFile_c::bigEndianAt(file.data(), 12), 1u);
    EXPECT_EQ(std::string(file.begin() + 16, file.begin() + 20), "KrZf");
    EXPECT_EQ(FxpFile_c::bigEndianAt(file.data(), 20), 1u);
    EXPECT_EQ(FxpFile_c::bigEndianAt(file.data(), 24), 1u);
    // Offset 56 holds the sound size, and the sound starts at offset 60.
    EXPECT_EQ(FxpFile_c::bigEndianAt(file.data(), 56), static_cast<std::uint32_t>(sound.size()));
    EXPECT_TRUE(std::equal(sound.begin(), sound.end(), file.begin() + 60));
    // Saving sends the host two change signals, and the first is 1.0.
    EXPECT_EQ(a.host.changeSignals.size(), 2u);
    EXPECT_EQ(a.host.changeSignals[0], 1.0f);

    ProgramRig b;
    // The load returns the number of sound bytes taken and restores both the parameter and the
    // name.
    EXPECT_EQ(b.presets.loadPresetFile(0, path), static_cast<int>(sound.size()));
    EXPECT_EQ(b.groupSet(ZelkaAssembly_c::kGroupFilter)->getValue(0, 4), 42);
    EXPECT_EQ(programName(b), "Warm");
    EXPECT_EQ(b.loadPath(), path);
    EXPECT_EQ(b.host.changeSignals.size(), 2u);
}

TEST(PresetFiles, BadFilesAreRejectedAndTheSoundStays) {
    ProgramRig rig;
    TempFolder folder;
    const std::vector<unsigned char> sound = rig.sound();
    // A KRBE file written little-endian still loads and returns the sound size.
    std::vector<unsigned char> krbe = header("EBRK", static_cast<std::uint32_t>(sound.size()));  // KRBE, little-endian
    krbe.insert(krbe.end(), sound.begin(), sound.end());
    folder.write("krbe.fxp", krbe);
    EXPECT_EQ(rig.presets.loadPresetFile(0, folder.path("krbe.fxp")), static_cast<int>(sound.size()));

    // 42 marks the current sound: every failed load below must leave it in place.
    rig.groupSet(ZelkaAssembly_c::kGroupFilter)->setValue(0, 4, 42);
    auto withSound = [&](std::vector<unsigned char> h) {
        h.insert(h.end(), sound.begin(), sound.end());
        return h;
    };
    folder.write("empty.fxp", {});
    folder.write("wrong-id.fxp", withSound(header("ABCD", static_cast<std::uint32_t>(sound.size()))));
    folder.write("size-0.fxp", withSound(header("KrZf", 0)));
    // 0x80000000 is negative when read as a signed size.
    folder.write("size-negative.fxp", withSound(header("KrZf", 0x80000000u)));
    // Claims one byte more than the file holds.
    folder.write("short.fxp", withSound(header("KrZf", static_cast<std::uint32_t>(sound.size() + 1))));
    const std::vector<unsigned char> whole = header("KrZf", 10);
    // 59 bytes: one short of a full header.
    folder.write("header-only.fxp", std::vector<unsigned char>(whole.begin(), whole.begin() + 59));
    // 100 MB that claim to be one sound: far beyond anything a project can hold.
    {
        std::vector<unsigned char> big = header("KrZf", 100u * 1000u * 1000u);
        folder.write("huge.fxp", big);
        // `truncate` extends the file to the full claimed length, so its data is all present and
        // only the claimed size can cause the rejection.
        ASSERT_EQ(::truncate(folder.path("huge.fxp").c_str(), 60 + 100 * 1000 * 1000), 0);
    }
    for (const char* name : {"empty.fxp", "wrong-id.fxp", "size-0.fxp", "size-negative.fxp", "short.fxp",
                             "header-only.fxp", "huge.fxp", "missing.fxp"}) {
        EXPECT_EQ(rig.presets.loadPresetFile(0, folder.path(name)), 0) << name;
        EXPECT_EQ(rig.groupSet(ZelkaAssembly_c::kGroupFilter)->getValue(0, 4), 42) << name;
    }
    // "/" plus 320 characters plus ".fxp" makes a 325-character path.
    EXPECT_EQ(rig.presets.loadPresetFile(0, "/" + std::string(320, 'x') + ".fxp"), 0);  // longer than 318
    EXPECT_TRUE(rig.host.messages.empty());  // a direct load gives no message

    // Through "Preset Load Path" a failure is told.
    rig.instrumentSettings()->setString(0, SynGloIns_c::kPresetLoadPath, folder.path("wrong-id.fxp").c_str());
    // Changing the load-path setting loads the file and shows the error, yet the rig still plays
    // the sound it had.
    rig.presets.onPresetPathChanged(0, SynGloIns_c::kPresetLoadPath);
    ASSERT_EQ(rig.host.messages.size(), 1u);
    EXPECT_EQ(rig.host.messages[0].caption, "Load Error");
    EXPECT_EQ(rig.host.messages[0].text, "This preset could not be loaded!");
    EXPECT_GT(rig.play(), 0.001f);
}

TEST(PresetFiles, AFolderIsListedSortedWithoutCaseAndItsPathsKeepTheRealNames) {
    ProgramRig rig;
    TempFolder folder;
    for (const char* name : {"b.fxp", "A.fxp", "c.FXP"}) savePreset(rig, folder.path(name), name);
    folder.write("notes.txt", {1, 2, 3});
    folder.write(".hidden/x.fxp", {});
    FileList_c list;
    // The extension matches without regard to case (b.fxp and c.FXP), and `setCutExtension`
    // removes it from the listed names; notes.txt is left out.
    list.addExtension("FXP");
    list.setCutExtension("FXP");
    ASSERT_EQ(list.scanFolder(folder.root(), false), 3);
    EXPECT_EQ(list.getEntryName(0), "A");
    EXPECT_EQ(list.getEntryName(1), "b");
    EXPECT_EQ(list.getEntryName(2), "c");
    // An index past the end gives the name "empty", and `getEntryPath` fails for it.
    EXPECT_EQ(list.getEntryName(3), "empty");
    std::string path;
    ASSERT_TRUE(list.getEntryPath(2, path));
    EXPECT_EQ(path, folder.path("c.FXP"));
    EXPECT_FALSE(list.getEntryPath(3, path));
    // `findEntry` also ignores case; an empty path has its own result, distinct from `kNotFound`.
    EXPECT_EQ(list.findEntry(folder.path("B.fxp"), false), 1);
    EXPECT_EQ(list.findEntry(folder.path("zz.fxp"), false), FileList_c::kNotFound);
    EXPECT_EQ(list.findEntry("", false), FileList_c::kEmptyPath);

    FileList_c folders;
    // A folder scan does not list the ".hidden" folder, so this root has no folders.
    EXPECT_EQ(folders.scanFolder(folder.root(), true), 0);  // ".hidden" is not listed
}

TEST(PresetFiles, MoreThan128FilesListTheFirst128ByName) {
    TempFolder folder;
    // Files are written in reverse name order (p139 first), so the kept 128 are chosen by sorted
    // name, not by the order of creation.
    for (int i = 0; i < 140; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "p%03d.fxp", 139 - i);
        folder.write(name, {0});
    }
    FileList_c list;
    list.addExtension("fxp");
    ASSERT_EQ(list.scanFolder(folder.root(), false), 128);
    EXPECT_EQ(list.getEntryName(0), "p000.fxp");
    EXPECT_EQ(list.getEntryName(127), "p127.fxp");
}

TEST(PresetFiles, SelectionByIndexFolderAndStep) {
    ProgramRig rig;
    TempFolder banks;
    for (const char* name : {"One", "Two", "Three"}) savePreset(rig, banks.path(std::string("Pads/") + name + ".fxp"), name);
    savePreset(rig, banks.path("Bass/Deep.fxp"), "Deep");
    rig.presets.loadPresetFile(0, banks.path("Pads/One.fxp"));
    // Loading Pads/One lists the folders Bass (0) and Pads (1) and selects bank 1; files are
    // sorted One, Three, Two.
    ASSERT_EQ(rig.presets.folderList(0)->getCount(), 2);  // Bass, Pads
    EXPECT_EQ(rig.instrumentSettings()->getValue(0, SynGloIns_c::kBank), 1);
    ASSERT_EQ(rig.presets.fileList(0)->getCount(), 3);  // One, Three, Two

    // Index 3 is out of range and ignored: program and path stay as they were.
    rig.presets.selectPreset(0, 3);  // a folder with 3 files has no program 3
    EXPECT_EQ(rig.presets.getCurrentProgram(), 0);
    EXPECT_EQ(rig.loadPath(), banks.path("Pads/One.fxp"));

    rig.presets.selectPreset(0, 2);
    EXPECT_EQ(rig.presets.getCurrentProgram(), 2);
    EXPECT_EQ(programName(rig), "Two");
    // Stepping up from the last file stays on it; stepping down from Two (2) reaches Three (1).
    rig.presets.stepPreset(0, true);  // clamped at the last file
    EXPECT_EQ(rig.presets.getCurrentProgram(), 2);
    rig.presets.stepPreset(0, false);
    EXPECT_EQ(programName(rig), "Three");

    // Selecting a folder loads its first file, here Bass/Deep.
    rig.presets.selectPresetFolder(0, 0);
    EXPECT_EQ(rig.presets.getCurrentFolder(), 0);
    EXPECT_EQ(rig.presets.getCurrentProgram(), 0);
    EXPECT_EQ(programName(rig), "Deep");
    EXPECT_EQ(rig.loadPath(), banks.path("Bass/Deep.fxp"));
    // Folder 127 lies beyond the two folders and is ignored without a message.
    rig.presets.selectPresetFolder(0, 127);  // beyond the selectable folders
    EXPECT_EQ(rig.presets.getCurrentFolder(), 0);
    EXPECT_TRUE(rig.host.messages.empty());
}

TEST(PresetFiles, SavingWithJumpToSaveDirSwitchesToTheSavedFile) {
    ProgramRig rig;
    TempFolder banks;
    for (const char* name : {"a", "b"}) savePreset(rig, banks.path(std::string("One/") + name + ".fxp"), name);
    rig.presets.loadPresetFile(0, banks.path("One/a.fxp"));
    // With jump-to-save-dir set, each save moves the selection to the saved file: after y, Two is
    // bank 1 and y is program 1 (x, y).
    savePreset(rig, banks.path("Two/x.fxp"), "x");
    savePreset(rig, banks.path("Two/y.fxp"), "y");
    EXPECT_EQ(rig.instrumentSettings()->getValue(0, SynGloIns_c::kBank), 1);
    EXPECT_EQ(rig.instrumentSettings()->getValue(0, SynGloIns_c::kProgram), 1);
    EXPECT_EQ(rig.presets.getCurrentProgram(), 1);
    EXPECT_EQ(rig.loadPath(), banks.path("Two/y.fxp"));

    // With the setting cleared, a save leaves the load path where it was.
    rig.system.setBool(0, SysGlo_c::kJumpToSaveDir, false);
    savePreset(rig, banks.path("One/z.fxp"), "z");
    EXPECT_EQ(rig.loadPath(), banks.path("Two/y.fxp"));
}

TEST(PresetFiles, ProgramNamesForTheHostAreCutTo24Bytes) {
    ProgramRig rig;
    TempFolder banks;
    const std::string longName(40, 'n');
    savePreset(rig, banks.path(longName + ".fxp"), "long");
    savePreset(rig, banks.path("Short.fxp"), "short");
    rig.presets.openPresetFolder(banks.root(), false);
    char text[64];
    // Filling with 'z' shows that the returned name is terminated within the 24 bytes: 23
    // characters and the terminator.
    std::memset(text, 'z', sizeof text);
    ASSERT_TRUE(rig.presets.getProgramNameIndexed(0, text));
    EXPECT_EQ(std::string(text), std::string(23, 'n'));
    ASSERT_TRUE(rig.presets.getProgramNameIndexed(1, text));
    EXPECT_STREQ(text, "Short");
    // An index past the files gives "unknown"; 128 is refused.
    ASSERT_TRUE(rig.presets.getProgramNameIndexed(2, text));
    EXPECT_STREQ(text, "unknown");
    EXPECT_FALSE(rig.presets.getProgramNameIndexed(128, text));
}

TEST(PresetFiles, TheFactoryBankLoadsItsFirstPresetAndBecomesTheDefault) {
    ProgramRig maker;
    TempFolder plugin;
    savePreset(maker, plugin.path("Zelka 3 Banks/ZelkaFREE/B Init.fxp"), "B Init");
    savePreset(maker, plugin.path("Zelka 3 Banks/ZelkaFREE/A Lead.fxp"), "A Lead");

    ProgramRig rig;
    rig.host.folder = plugin.root();
    char text[24];
    // The first name query scans ZelkaFREE, sorted A Lead then B Init, and loads the first preset,
    // which also becomes the stored default path.
    ASSERT_TRUE(rig.presets.getProgramNameIndexed(1, text));  // the first query scans the bank
    EXPECT_STREQ(text, "B Init");
    EXPECT_TRUE(rig.presets.isFactoryBankScanned());
    EXPECT_EQ(programName(rig), "A Lead");
    const std::string first = plugin.path("Zelka 3 Banks/ZelkaFREE/A Lead.fxp");
    EXPECT_EQ(rig.loadPath(), first);
    std::string stored;
    rig.system.getStringObject(0, SysGlo_c::kDefaultPresetPath, stored);
    EXPECT_EQ(stored, first);
    EXPECT_EQ(rig.presets.getPresetRoot(), plugin.path("Zelka 3 Banks"));
}

TEST(PresetFiles, AProjectFromAnotherMachineFindsItsPresetUnderThisMachinesRoot) {
    TempFolder plugin;
    ProgramRig maker;
    savePreset(maker, plugin.path("Zelka 3 Banks/ZelkaFREE/Init.fxp"), "Init");
    savePreset(maker, plugin.path("Zelka 3 Banks/Bass/Arp.fxp"), "Arp");
    savePreset(maker, plugin.path("Zelka 3 Banks/Bass/Deep.fxp"), "Deep");

    // The project was saved on Windows with a preset of the bank "Bass".
    ProgramRig windows;
    // A Windows path from another machine, ending in "Zelka 3 Banks\Bass\Deep.fxp".
    windows.instrumentSettings()->setString(0, SynGloIns_c::kPresetLoadPath,
                                            "C:\\Program Files\\VST\\Zelka 3 Banks\\Bass\\Deep.fxp");
    const std::vector<unsigned char> project = windows.bank();

    ProgramRig rig;
    rig.host.folder = plugin.root();
    rig.presets.loadFactoryBank();
    // The part after "Zelka 3 Banks" is found under this machine's root: Bass is bank 0 before
    // ZelkaFREE, and Deep is program 1 after Arp.
    rig.load(project, false);
    EXPECT_EQ(rig.loadPath(), plugin.path("Zelka 3 Banks/Bass/Deep.fxp"));
    EXPECT_EQ(rig.instrumentSettings()->getValue(0, SynGloIns_c::kBank), 0);     // Bass, ZelkaFREE
    EXPECT_EQ(rig.instrumentSettings()->getValue(0, SynGloIns_c::kProgram), 1);  // Arp, Deep
    EXPECT_EQ(rig.presets.getCurrentProgram(), 1);

    // A file that exists where the project says keeps its path.
    TempFolder mine;
    savePreset(maker, mine.path("Mine/Solo.fxp"), "Solo");
    ProgramRig here;
    here.instrumentSettings()->setString(0, SynGloIns_c::kPresetLoadPath, mine.path("Mine/Solo.fxp").c_str());
    // A path that exists on this machine is used unchanged, with no remapping.
    rig.load(here.bank(), false);
    EXPECT_EQ(rig.loadPath(), mine.path("Mine/Solo.fxp"));
}

namespace {

// Where an installed library finds its factory bank: beside itself, under PREFIX/share/zelka for
// every format's layout below PREFIX/lib, or in the user's data folder; its own folder otherwise.
TEST(PresetFiles, EachInstalledFormatFindsItsFactoryBank) {
    struct Case {
        const char* what;
        const char* bank;     // where "Zelka 3 Banks" is (relative to the temporary root)
        const char* library;  // the library's folder
        const char* expected;
    };
    const Case cases[] = {
        {"beside the library (~/.vst)", "home/.vst", "home/.vst", "home/.vst"},
        {"VST 2.4 under a prefix", "usr/share/zelka", "usr/lib/vst", "usr/share/zelka"},
        {"CLAP under a prefix", "usr/share/zelka", "usr/lib/clap", "usr/share/zelka"},
        {"an LV2 bundle under a prefix", "usr/share/zelka", "usr/lib/lv2/Zelka.lv2", "usr/share/zelka"},
        {"the user's data folder", "home/.local/share/zelka", "home/.clap", "home/.local/share/zelka"},
        {"the bundle's own copy first", "usr/lib/lv2/Zelka.lv2", "usr/lib/lv2/Zelka.lv2", "usr/lib/lv2/Zelka.lv2"},
        {"nowhere: the library's folder", "elsewhere", "opt/x/lib", "opt/x/lib"},
    };
    // Each case gets a fresh root holding only its bank folder and library folder, and asks
    // `findPluginFolder` with the user's data folder under that same root.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder root;
        std::filesystem::create_directories(root.path(std::string(c.bank) + "/Zelka 3 Banks/ZelkaFREE"));
        std::filesystem::create_directories(root.path(c.library));
        EXPECT_EQ(ProgramHost_c::findPluginFolder(root.path(c.library), root.path("home/.local/share")),
                  root.path(c.expected));
    }
}

}  // namespace

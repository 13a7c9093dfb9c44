/*
 * Tests the system settings module, which keeps its whole parameter block as one hex string under
 * a single key in the settings store. Each test starts with a TempSettingsFolder, so the store
 * begins empty. Any setter rewrites the stored value, and another instance's loadSettings reads
 * that value back. The tests also cover three further cases: a change made before loading merges
 * with what is stored, a shorter stored block fills only the parameters it covers, and a damaged
 * file or a block from another module kind leaves the defaults in place.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/SettingsStore.h"
#include "settings/SettingsAccess.h"
#include "settings/SysGlo.h"
#include "tests/common/TempSettingsFolder.h"

namespace {

// One plug-in instance's system settings module with its own parameter set.
struct Instance {
    // Each Instance registers the module's parameters into its own set, so two Instances in one
    // test act as two plug-in instances whose only shared state is the settings store.
    Instance() { module.defineSingleParameters(&shared); }
    ParaSet_c* shared = nullptr;
    SysGlo_c module;
};

// A failed read gives an empty string, so "nothing stored" and an empty stored value compare the
// same.
std::string stored() {
    std::string v;
    return SettingsStore_c::morvane().read("ZelkaSysGlo", v) ? v : std::string();
}

// List entries come back as fixed 8-character fields, so the expected strings keep their padding
// spaces, as in "Red     ".
std::string entry(SysGlo_c& m, int index) {
    char out[64];
    m.getDisplay(0, index, out, sizeof out);
    return out;
}

}  // namespace

TEST(SysGlo, DefaultsWithoutAStoredValue) {
    TempSettingsFolder folder;
    Instance a;
    EXPECT_STREQ(a.module.getValueName(), "ZelkaSysGlo");
    EXPECT_EQ(a.module.getModuleId(), 0x53595053);
    // With nothing stored, loadSettings returns false and the module keeps its defaults without
    // counting as loaded.
    EXPECT_FALSE(a.module.loadSettings());
    EXPECT_FALSE(a.module.isLoaded());
    // The list "Circular Linear " in entries of 8 characters: "Circular", " Linear ".
    EXPECT_EQ(entry(a.module, SysGlo_c::kKnobMode), " Linear ");
    EXPECT_TRUE(a.module.getBool(0, SysGlo_c::kPadVelocity));
    EXPECT_EQ(entry(a.module, SysGlo_c::kPanMode), "EqPow");
    EXPECT_EQ(entry(a.module, SysGlo_c::kFontColor), "Red     ");
    EXPECT_TRUE(a.module.getBool(0, SysGlo_c::kJumpToSaveDir));
    EXPECT_FALSE(a.module.getBool(0, SysGlo_c::kNoteDisplayType));
    EXPECT_EQ(a.module.getValue(0, SysGlo_c::kVersion), 200);
    char name[24];
    a.module.getName(0, SysGlo_c::kVersionString, name);
    EXPECT_STREQ(name, "Version string to displ");  // names are read through a 24-character buffer
    EXPECT_EQ(stored(), "");  // loading writes nothing
}

TEST(SysGlo, EveryChangeRewritesTheValueAndReadsBack) {
    TempSettingsFolder folder;
    Instance a;
    a.module.setValue(0, SysGlo_c::kFontColor, 2);  // White
    const std::string first = stored();
    ASSERT_EQ(first.rfind("53505953", 0), 0u) << first;  // "SYPS" as a little-endian word
    // Hex encoding takes two characters per byte, so the stored length must be exactly twice the
    // parameter data size.
    EXPECT_EQ(first.size(), static_cast<std::size_t>(a.module.getParameterDataSize(0)) * 2);

    a.module.setString(0, SysGlo_c::kDefaultPresetPath, "/home/u/Zelka Presets/Bank.fxb");
    a.module.setBool(0, SysGlo_c::kPadVelocity, false);
    EXPECT_NE(stored(), first);

    // A fresh Instance starts from defaults, so every value it shows after loadSettings must have
    // come from the stored string.
    Instance b;
    EXPECT_TRUE(b.module.loadSettings());
    EXPECT_TRUE(b.module.isLoaded());
    EXPECT_EQ(entry(b.module, SysGlo_c::kFontColor), "White   ");
    EXPECT_FALSE(b.module.getBool(0, SysGlo_c::kPadVelocity));
    EXPECT_EQ(entry(b.module, SysGlo_c::kDefaultPresetPath), "Bank");  // file name only, no extension
    // Comparing every parameter by both value and string shows that the stored block carries the
    // whole set, not only the three parameters changed above.
    for (int i = 0; i < SysGlo_c::kParameterCount; ++i) {
        std::string x, y;
        a.module.getStringObject(0, i, x);
        b.module.getStringObject(0, i, y);
        EXPECT_EQ(a.module.getValue(0, i), b.module.getValue(0, i)) << i;
        EXPECT_EQ(x, y) << i;
    }
}

// Instance b changes a value before ever loading. That change loads the stored settings first, so
// b keeps a's font colour as well as its own pan mode, and c then reads both from the store.
TEST(SysGlo, ChangeBeforeLoadingKeepsBothTheChangeAndTheStoredSettings) {
    TempSettingsFolder folder;
    Instance a;
    a.module.setValue(0, SysGlo_c::kFontColor, 2);
    Instance b;  // another instance that has not loaded yet
    b.module.setValue(0, SysGlo_c::kPanMode, 0);
    EXPECT_TRUE(b.module.isLoaded());
    EXPECT_EQ(entry(b.module, SysGlo_c::kPanMode), "EqVol");
    EXPECT_EQ(entry(b.module, SysGlo_c::kFontColor), "White   ");
    Instance c;
    ASSERT_TRUE(c.module.loadSettings());
    EXPECT_EQ(entry(c.module, SysGlo_c::kPanMode), "EqVol");
    EXPECT_EQ(entry(c.module, SysGlo_c::kFontColor), "White   ");
}

TEST(SysGlo, ShorterBlockLoadsWhatItHas) {
    TempSettingsFolder folder;
    Instance a;
    a.module.setValue(0, SysGlo_c::kKnobMode, 0);  // Circular
    a.module.setValue(0, SysGlo_c::kFontColor, 1);
    // Header, "Version" and the knob entry (4 + 12 bytes for "Circular"): an older, shorter block.
    const std::string full = stored();
    // The block is cut to 2 × (12 + 4 + 16) = 64 hex characters, which is 32 bytes, so it ends
    // just after the knob entry.
    ASSERT_TRUE(writeSetting("ZelkaSysGlo", full.substr(0, 2 * (12 + 4 + 16)).c_str()));
    Instance b;
    ASSERT_TRUE(b.module.loadSettings());
    EXPECT_EQ(entry(b.module, SysGlo_c::kKnobMode), "Circular");
    EXPECT_EQ(entry(b.module, SysGlo_c::kFontColor), "Red     ");  // not in the block: default kept
}

TEST(SysGlo, DamagedOrForeignStoreGivesDefaultsAndTheFileIsKept) {
    TempSettingsFolder folder;
    // The length is given explicitly so that the embedded zero bytes stay in the string.
    const std::string garbage = std::string("\x7f" "ELF\0\0\x01garbage\\x", 14);
    TempSettingsFolder::writeFile(folder.userFile(), garbage);
    Instance a;
    EXPECT_FALSE(a.module.loadSettings());
    EXPECT_EQ(entry(a.module, SysGlo_c::kKnobMode), " Linear ");

    // The first write after a failed load moves the unreadable file aside under a
    // "settings.conf.bad-" name with its bytes unchanged, then writes a new store that b can load.
    a.module.setValue(0, SysGlo_c::kFontColor, 2);
    ASSERT_EQ(folder.countUserFiles("settings.conf.bad-"), 1);
    EXPECT_EQ(TempSettingsFolder::readFile(folder.firstUserFile("settings.conf.bad-")), garbage);
    Instance b;
    ASSERT_TRUE(b.module.loadSettings());
    EXPECT_EQ(entry(b.module, SysGlo_c::kFontColor), "White   ");

    // A value of another module kind is not read as settings.
    ASSERT_TRUE(writeSetting("ZelkaSysGlo", "30505347100000000000000063000000"));
    Instance c;
    EXPECT_FALSE(c.module.loadSettings());
    // The rejected block leaves the version at its default of 200.
    EXPECT_EQ(c.module.getValue(0, SysGlo_c::kVersion), 200);
}

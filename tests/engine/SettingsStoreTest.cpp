/*
 * Checks the settings store returned by SettingsStore_c::morvane() by writing, reading and
 * removing name/value pairs, then inspecting the files on disk. Each test first creates a
 * TempSettingsFolder, and the first test asserts that the store's user file is then the folder's
 * user file. Later tests cover the machine-wide file as a read fallback, reading and backing up a
 * damaged file, failure at an unusable location, and concurrent writers in threads and in forked
 * processes. The last group tests the hex and buffer helpers from SettingsAccess on top of the
 * same store.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/SettingsStore.h"
#include "settings/SettingsAccess.h"
#include "tests/common/TempSettingsFolder.h"

namespace {

// Every test and thread here goes through this one accessor, so they all use the same store
// object.
SettingsStore_c& store() { return SettingsStore_c::morvane(); }

// Maps a failed read to the marker "<absent>", so a missing name and an empty value give different
// strings; v is used only when read() returns true.
std::string readValue(const char* name) {
    std::string v;
    return store().read(name, v) ? v : std::string("<absent>");
}

}  // namespace

TEST(SettingsStore, ValuesRoundTripThroughTheUserFile) {
    TempSettingsFolder folder;
    EXPECT_EQ(store().userFile(), folder.userFile());
    // Holds backslashes, LF, CR, '=' and a literal backslash-n, all of which must come back
    // unchanged through a file made of name=value lines.
    const std::string awkward = "a\\b\nc\r=d\\n";
    ASSERT_TRUE(store().write("ZelkaSysGlo", "535059530C000000"));
    // The name itself holds '=' and a trailing backslash, so names must survive the format as well
    // as values.
    ASSERT_TRUE(store().write("odd=name\\", awkward));
    // Spaces inside both the name and the value are kept.
    ASSERT_TRUE(store().write("Zelka Free_MOD_Filter", "/home/u/My Mods"));
    ASSERT_TRUE(store().write("ZelkaSysGlo", "53505953"));  // replaces, keeps one line

    EXPECT_EQ(readValue("ZelkaSysGlo"), "53505953");
    EXPECT_EQ(readValue("zelkasysglo"), "53505953");  // names match regardless of case
    EXPECT_EQ(readValue("odd=name\\"), awkward);
    EXPECT_EQ(readValue("Zelka Free_MOD_Filter"), "/home/u/My Mods");
    EXPECT_EQ(readValue("missing"), "<absent>");

    const std::string text = TempSettingsFolder::readFile(folder.userFile());
    // The raw file shows the replacement: the new line is present and no trace of the first value
    // remains.
    EXPECT_NE(text.find("ZelkaSysGlo=53505953\n"), std::string::npos);
    EXPECT_EQ(text.find("535059530C"), std::string::npos);
    EXPECT_EQ(folder.countUserFiles("settings.conf.tmp"), 0);  // no temporary file left behind
    // A backup whose name starts with settings.conf.bad- appears only when a damaged file is
    // replaced (see the damaged-file test), so none is expected after clean writes.
    EXPECT_EQ(folder.countUserFiles("settings.conf.bad"), 0);

    // Removing one name leaves the other entries readable.
    ASSERT_TRUE(store().remove("odd=name\\"));
    EXPECT_EQ(readValue("odd=name\\"), "<absent>");
    EXPECT_EQ(readValue("ZelkaSysGlo"), "53505953");
}

// A value written again unchanged leaves the file as it is (no rewrite, no fsync at every open).
TEST(SettingsStore, AnUnchangedValueIsNotWrittenAgain) {
    TempSettingsFolder folder;
    ASSERT_TRUE(store().write("ZelkaSysGlo", "53505953"));
    // Inode numbers show whether the file was replaced: a new inode means a new file was renamed
    // into place.
    struct stat before {};
    ASSERT_EQ(::stat(folder.userFile().c_str(), &before), 0);
    // Same value under a differently cased name; since names match regardless of case, this counts
    // as unchanged and the inode stays.
    ASSERT_TRUE(store().write("zelkasysglo", "53505953"));
    struct stat after {};
    ASSERT_EQ(::stat(folder.userFile().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);  // every rewrite renames a new file into place
    // A different value must cause a rewrite, which the changed inode proves.
    ASSERT_TRUE(store().write("ZelkaSysGlo", "5350"));
    ASSERT_EQ(::stat(folder.userFile().c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(readValue("ZelkaSysGlo"), "5350");
}

TEST(SettingsStore, MachineWideFileIsTheReadFallback) {
    TempSettingsFolder folder;
    // The machine-wide file is written directly by the test; the store only reads from it.
    TempSettingsFolder::writeFile(folder.systemFile(), "ZelkaECS2=0102\nZelkaPresets=/opt/presets\n");
    EXPECT_EQ(readValue("ZelkaECS2"), "0102");
    ASSERT_TRUE(store().write("ZelkaECS2", "FFFF"));
    EXPECT_EQ(readValue("ZelkaECS2"), "FFFF");         // the user's value wins
    EXPECT_EQ(readValue("ZelkaPresets"), "/opt/presets");
    std::string v;
    // readUser looks only at the user file, so a name that exists only in the machine-wide file is
    // not found.
    EXPECT_FALSE(store().readUser("ZelkaPresets", v));
    // The write of ZelkaECS2 went to the user file; the machine-wide file is left byte for byte as
    // written.
    EXPECT_EQ(TempSettingsFolder::readFile(folder.systemFile()), "ZelkaECS2=0102\nZelkaPresets=/opt/presets\n");
}

TEST(SettingsStore, DamagedFileIsReadAsFarAsPossibleAndKeptBeforeReplacing) {
    TempSettingsFolder folder;
    // Mixes good lines, a line without '=', an unknown escape \q, raw control bytes with an
    // embedded NUL (hence the explicit length 4) and CRLF endings.
    const std::string damaged = "Keep=this\nno equals sign here\nBad=escape\\q\n" + std::string("\x01\x02\0\xff", 4) +
                                "\r\nAlso=kept\r\n";
    TempSettingsFolder::writeFile(folder.userFile(), damaged);
    EXPECT_EQ(readValue("Keep"), "this");
    EXPECT_EQ(readValue("Also"), "kept");  // a CRLF line ending is tolerated
    // A line with an invalid escape is dropped whole instead of being read with the escape left
    // in.
    EXPECT_EQ(readValue("Bad"), "<absent>");
    // Reading never changes the file.
    EXPECT_EQ(TempSettingsFolder::readFile(folder.userFile()), damaged);
    EXPECT_EQ(folder.countUserFiles("settings.conf.bad"), 0);

    // The first write onto a damaged file copies it aside under a settings.conf.bad- name, then
    // carries the readable entries into the new file.
    ASSERT_TRUE(store().write("New", "1"));
    ASSERT_EQ(folder.countUserFiles("settings.conf.bad-"), 1);
    EXPECT_EQ(TempSettingsFolder::readFile(folder.firstUserFile("settings.conf.bad-")), damaged);
    EXPECT_EQ(readValue("Keep"), "this");
    EXPECT_EQ(readValue("Also"), "kept");
    EXPECT_EQ(readValue("New"), "1");

    // The rewritten file is clean: the next write needs no further backup.
    ASSERT_TRUE(store().write("New", "2"));
    EXPECT_EQ(folder.countUserFiles("settings.conf.bad-"), 1);
}

TEST(SettingsStore, UnusableLocationFailsQuietly) {
    TempSettingsFolder folder;
    // The folder where the settings folder should go is a plain file.
    TempSettingsFolder::writeFile(folder.root() + "/user", "not a folder");
    // The settings folder cannot be created because a plain file sits at its path, so write
    // returns false.
    EXPECT_FALSE(store().write("Name", "value"));
    EXPECT_EQ(readValue("Name"), "<absent>");
    // out starts non-empty so the test can see readSetting clear it when the read fails.
    char out[8] = "x";
    EXPECT_FALSE(readSetting("Name", out, sizeof out));
    EXPECT_STREQ(out, "");
}

TEST(SettingsStore, ConcurrentWritersInOneProcessLoseNothing) {
    TempSettingsFolder folder;
    std::vector<std::thread> threads;
    // Four threads each write 15 distinct names, 60 in all; a rewrite made from a stale copy of
    // the file would show up as a missing name below.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 15; ++i) {
                const std::string name = "T" + std::to_string(t) + "_" + std::to_string(i);
                SettingsStore_c::morvane().write(name.c_str(), std::to_string(i * 7));
            }
        });
    }
    // Reading only after every join means the final file must hold all 60 entries.
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < 4; ++t) {
        for (int i = 0; i < 15; ++i) {
            const std::string name = "T" + std::to_string(t) + "_" + std::to_string(i);
            EXPECT_EQ(readValue(name.c_str()), std::to_string(i * 7)) << name;
        }
    }
}

TEST(SettingsStore, ConcurrentWritersInSeveralProcessesLoseNothing) {
    TempSettingsFolder folder;
    std::vector<pid_t> children;
    for (int p = 0; p < 4; ++p) {
        // After fork each child has its own copy of the store, so the parent's reads show whether
        // every process's entries survived the others' rewrites.
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            bool ok = true;
            for (int i = 0; i < 15; ++i) {
                const std::string name = "P" + std::to_string(p) + "_" + std::to_string(i);
                // ok is placed after the call so that every write still runs after an earlier one
                // failed.
                ok = SettingsStore_c::morvane().write(name.c_str(), "v" + std::to_string(i)) && ok;
            }
            ::_exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (int p = 0; p < 4; ++p) {
        for (int i = 0; i < 15; ++i) {
            const std::string name = "P" + std::to_string(p) + "_" + std::to_string(i);
            EXPECT_EQ(readValue(name.c_str()), "v" + std::to_string(i)) << name;
        }
    }
}

// ---- registry-style operations

TEST(SettingsAccess, HexTextIsUpperCaseHighDigitFirst) {
    TempSettingsFolder folder;
    const std::uint8_t bytes[] = {0x0A, 0xFF};
    // Each byte becomes two digits: 0x0A gives "0A" and 0xFF gives "FF", joined as "0AFF".
    ASSERT_TRUE(writeHexSetting("Hex", bytes, 2));
    EXPECT_EQ(readValue("Hex"), "0AFF");
    std::vector<std::uint8_t> back;
    ASSERT_TRUE(readHexSetting("Hex", back));
    EXPECT_EQ(back, (std::vector<std::uint8_t>{0x0A, 0xFF}));
    // On a missing name the output vector is emptied rather than left holding the earlier bytes.
    EXPECT_FALSE(readHexSetting("Absent", back));
    EXPECT_TRUE(back.empty());
}

TEST(SettingsAccess, HexDecodingCases) {
    struct Case {
        const char* text;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {"", {}},
        {"0AFF", {0x0A, 0xFF}},
        {"0AF", {0x0A}},               // an odd last character is ignored
        {"G1Z-", {0x01, 0x00}},        // other characters count as 0
        {"0aff", {0x0A, 0xFF}},        // lower case reads like upper case
        {"53505953", {0x53, 0x50, 0x59, 0x53}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> out;
        // The length is passed explicitly, so the empty text gives length 0 and an empty result.
        decodeHexText(c.text, std::char_traits<char>::length(c.text), out);
        EXPECT_EQ(out, c.bytes) << c.text;
    }
}

TEST(SettingsAccess, LongHexValueIsCutAt16383Characters) {
    TempSettingsFolder folder;
    // 20000 '1' characters are stored, and the read keeps 16383 of them; that count is odd, so the
    // decoder drops the last one, leaving 16382 digits, which make 8191 bytes of 0x11.
    ASSERT_TRUE(writeSetting("Long", std::string(20000, '1').c_str()));
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(readHexSetting("Long", bytes));
    EXPECT_EQ(bytes.size(), 8191u);
    EXPECT_EQ(bytes.back(), 0x11);
}

TEST(SettingsAccess, ReadSettingCutsToTheBufferAndIfAbsentKeepsExistingValues) {
    TempSettingsFolder folder;
    ASSERT_TRUE(writeSetting("Folder", "/home/user/presets"));
    char out[6];
    // A 6-byte buffer holds five characters plus the terminator, so "/home/user/presets" comes
    // back as "/home" and the call still reports success.
    ASSERT_TRUE(readSetting("Folder", out, sizeof out));
    EXPECT_STREQ(out, "/home");
    // Folder already exists and keeps its value; Fresh is created by the first call and left alone
    // by the second.
    writeSettingIfAbsent("Folder", "/other");
    writeSettingIfAbsent("Fresh", "/first");
    writeSettingIfAbsent("Fresh", "/second");
    EXPECT_EQ(readValue("Folder"), "/home/user/presets");
    EXPECT_EQ(readValue("Fresh"), "/first");
    // An empty name is rejected.
    EXPECT_FALSE(writeSetting("", "x"));
    // A zero-size buffer cannot even hold the terminator, so the read fails.
    EXPECT_FALSE(readSetting("Folder", out, 0));
}

/*
 * Tests how ParaSet_c writes one set of parameter values into a binary block and reads such blocks
 * back, and how it keeps several sets side by side. A block is three header words (module id,
 * size, instance) followed by one entry per parameter in index order. Helpers build a set with one
 * parameter of each stored kind, give every parameter a non-default value, and write blocks. Other
 * helpers assemble blocks by hand from 32-bit words and length-prefixed texts, so that tests can
 * feed in cut, oversized or contradictory blocks.
 */
#include "framework/ParaSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Six fixed-width six-character entries with no separators: index 0 is "Sine  " and index 3 is
// "Square". The reordered list in the enumeration test relies on this width.
const char* const kWaveList = "Sine  TriangSawtooSquareNoise Sam&Ho";
// The first word of every block written or forged here.
constexpr std::int32_t kGod2 = makeModuleId("GOD2");

// The 0xEE fill makes any byte that writeData leaves unwritten show up in the byte comparisons.
// The returned count must match getDataSize.
std::vector<unsigned char> writeBlock(const ParaSet_c& set, int s) {
    std::vector<unsigned char> block(static_cast<std::size_t>(set.getDataSize(s)), 0xEE);
    const int written = set.writeData(block.data(), s);
    EXPECT_EQ(written, static_cast<int>(block.size()));
    return block;
}

// Each value is copied in host byte order, four bytes per word. The expected bytes elsewhere are
// written little-endian, for example size 28 as 28, 0, 0, 0.
std::vector<unsigned char> words(std::initializer_list<std::int32_t> list) {
    std::vector<unsigned char> bytes(list.size() * 4);
    int i = 0;
    for (std::int32_t w : list) std::memcpy(bytes.data() + 4 * i++, &w, 4);
    return bytes;
}

// Appends a length word and then padTo bytes: the text, cut to padTo and zero-filled. The length
// is stored as given, so it can disagree with the bytes that follow. For example, (4000, "abc", 4)
// appends 8 bytes that claim 4000.
void appendText(std::vector<unsigned char>& bytes, std::int32_t length, const char* text, int padTo) {
    const std::size_t at = bytes.size();
    bytes.resize(at + 4 + static_cast<std::size_t>(padTo), 0);
    std::memcpy(bytes.data() + at, &length, 4);
    std::memcpy(bytes.data() + at + 4, text, std::min(std::strlen(text), static_cast<std::size_t>(padTo)));
}

// A set with one parameter of every stored kind.
enum { kVersion, kLevel, kWave, kChannel, kNote, kSwitch, kPath, kArray, kCount };

// Only set 0's parameters are defined here. After finishDefinition the other sets use the same
// definitions, as the copies test checks.
std::unique_ptr<ParaSet_c> makeMixedSet(int sets) {
    auto set = std::make_unique<ParaSet_c>(kGod2, sets, kCount);
    Parameter_c* p = set->getParameters(0);
    p[kVersion].define("Version", "", 0.0f, 200, 9900, 2, 310, 0);
    p[kLevel].defineDb("Main Vol.", -18, 9, -30, true);
    p[kWave].defineEnum("Waveform", "", 0, 5, 6, 1, kWaveList, nullptr);
    p[kChannel].defineChannel("Channel", 0, 16, 16);
    p[kNote].defineNote("Scal.Centr", 24, 108, 0, 60);
    p[kSwitch].defineSwitch("Sync", 0);
    p[kPath].defineString("TUN-File Path", true, false, nullptr);
    p[kArray].defineArray("Frequencies", 5);
    set->finishDefinition();
    return set;
}

// Every value differs from its default, so a round trip that dropped or reset a parameter would be
// visible. Array elements become 100 to 500, and wave 3 is "Square".
void fillNonDefault(ParaSet_c& set, int s) {
    set.setValue(s, kVersion, 420);
    set.setValue(s, kLevel, 12);
    set.setValue(s, kWave, 3);
    set.setValue(s, kChannel, 5);
    set.setValue(s, kNote, 72);
    set.setBool(s, kSwitch, true);
    set.setString(s, kPath, "C:\\Tunings\\just.tun");
    Parameter_c* array = set.getParameter(s, kArray);
    for (int j = 0; j < 5; ++j) array->setArrayValue(j, 100.0f * (j + 1));
}

// 28 bytes: three header words, the switch word, the entry length word and 8 text bytes. The
// length counts the text with its terminator rounded up to a whole word: six characters give 8.
TEST(ParaSetBlock, SwitchAndEnumerationIsTwentyEightBytes) {
    ParaSet_c set(kGod2, 1, 2);
    Parameter_c* p = set.getParameters(0);
    p[0].defineSwitch("Sync", 0);
    p[1].defineEnum("Waveform", "", 0, 5, 6, 1, kWaveList, nullptr);
    set.finishDefinition();
    // The instance goes into the third header word.
    set.setInstance(1);
    set.setValue(0, 0, 1);
    // An enumeration can be set by its entry text.
    set.setString(0, 1, "Sawtoo");
    const std::vector<unsigned char> expected = {
        0x32, 0x44, 0x4F, 0x47,  // "GOD2", first character in the most significant byte
        28, 0, 0, 0,             // size
        1, 0, 0, 0,              // instance
        1, 0, 0, 0,              // switch on
        8, 0, 0, 0,              // entry length
        'S', 'a', 'w', 't', 'o', 'o', 0, 0,
    };
    EXPECT_EQ(set.getDataSize(0), 28);
    EXPECT_EQ(writeBlock(set, 0), expected);
}

// Without a setInstance call the instance word is written as zero. An empty text still takes one
// word, so its length is 4.
TEST(ParaSetBlock, InstanceMinusOneAndEmptyText) {
    ParaSet_c set(kGod2, 1, 1);
    set.getParameters(0)[0].defineString("Name", false, false, nullptr);
    set.finishDefinition();
    const std::vector<unsigned char> block = writeBlock(set, 0);
    const std::vector<unsigned char> expected = {0x32, 0x44, 0x4F, 0x47, 20, 0, 0, 0, 0, 0, 0, 0,
                                                 4,    0,    0,    0,    0,  0, 0, 0};
    EXPECT_EQ(block, expected);
    // Reading L = 4 with an empty text empties a text that was set.
    set.setString(0, 0, "something");
    set.readData(block.data(), static_cast<int>(block.size()), 0);
    std::string text = "x";
    set.getStringObject(0, 0, text);
    EXPECT_EQ(text, "");
}

// Writes set 1 and reads the result into set 2 of the same object. readData reports the number of
// bytes it consumed.
TEST(ParaSetBlock, RoundTripBetweenSets) {
    auto set = makeMixedSet(3);
    set->setInstance(2);
    fillNonDefault(*set, 1);
    const std::vector<unsigned char> block = writeBlock(*set, 1);
    EXPECT_EQ(set->readData(block.data(), static_cast<int>(block.size()), 2), static_cast<int>(block.size()));
    for (int i = 0; i < kCount; ++i) EXPECT_EQ(set->getValue(2, i), set->getValue(1, i)) << i;
    char path[Parameter_c::kTextBufferSize];
    set->getString(2, kPath, path);
    EXPECT_STREQ(path, "C:\\Tunings\\just.tun");
    EXPECT_EQ(set->getParameter(2, kArray)->getArrayValue(4), 500.0f);
    EXPECT_EQ(writeBlock(*set, 2), block);
    // Set 0 was left alone; its block differs.
    EXPECT_NE(writeBlock(*set, 0), block);
    // The set number is clamped for writing and reading.
    EXPECT_EQ(writeBlock(*set, 99), writeBlock(*set, 2));
}

// The enumeration is stored as its entry text, so the reader finds it by text in its own list,
// whatever the index was in the writer's list.
TEST(ParaSetBlock, EnumerationsTravelByTextNotByIndex) {
    auto source = makeMixedSet(1);
    source->setValue(0, kWave, 3);  // "Square"
    const std::vector<unsigned char> block = writeBlock(*source, 0);
    // A newer module lists its waves in another order.
    ParaSet_c target(kGod2, 1, kCount);
    Parameter_c* p = target.getParameters(0);
    // All parameters start as plain numbers, so only the enumeration, the text and the array match
    // the source's kinds.
    for (int i = 0; i < kCount; ++i) p[i].define("n", "", 0.0f, -1000, 1000, 0, 0, 0);
    p[kWave].defineEnum("Waveform", "", 0, 5, 6, 1, "SquareSine  NoiseXTriangSawtooSam&Ho", nullptr);
    p[kPath].defineString("TUN-File Path", true, false, nullptr);
    p[kArray].defineArray("Frequencies", 5);
    target.finishDefinition();
    target.readData(block.data(), static_cast<int>(block.size()), 0);
    // "Square" is entry 0 in the target's list.
    EXPECT_EQ(target.getValue(0, kWave), 0);
    // "Sine  " selects the entry at the minimum; an unknown entry gives the default.
    source->setValue(0, kWave, 0);
    std::vector<unsigned char> sine = writeBlock(*source, 0);
    target.setValue(0, kWave, 4);
    target.readData(sine.data(), static_cast<int>(sine.size()), 0);
    EXPECT_EQ(target.getValue(0, kWave), 1);
    // Byte 24 is (3 + kWave + 1) × 4: three header words, the version and level words, then the
    // length word. Overwriting there puts an entry that the list lacks into the block.
    std::memcpy(sine.data() + (3 + kWave + 1) * 4, "Pulse ", 6);
    target.setValue(0, kWave, 4);
    target.readData(sine.data(), static_cast<int>(sine.size()), 0);
    // The value was set to 4 beforehand, so getting 1 shows that the unknown entry replaced it
    // rather than leaving it untouched.
    EXPECT_EQ(target.getValue(0, kWave), 1);
}

// Layout of the mixed block: header in bytes 0 to 11, version 12 to 15, level 16 to 19, wave
// length word 20 to 23, wave text 24 to 31. Each cut ends inside or after one of these.
TEST(ParaSetBlock, ShortBlocksLoadByPosition) {
    auto full = makeMixedSet(1);
    fillNonDefault(*full, 0);
    const std::vector<unsigned char> block = writeBlock(*full, 0);
    struct Case {
        const char* what;
        int sizeBytes;
        int version;  // 999 when not read
        int wave;     // 3 when not reached or read, 1 (default) when its entry is cut
    } const cases[] = {
        {"header only changes nothing", 12, 999, 3},
        {"one value", 16, 420, 3},
        {"enumeration entry cut by the end keeps its default", 24, 420, 1},
        {"a partial word is not read", 26, 420, 1},
        {"up to the enumeration", 32, 420, 3},
        {"whole block", static_cast<int>(block.size()), 420, 3},
    };
    for (const Case& c : cases) {
        auto set = makeMixedSet(1);
        fillNonDefault(*set, 0);
        // 999 is not in the block, so it survives only if the version word is never read.
        set->setValue(0, kVersion, 999);
        // The block is cut: copy exactly sizeBytes so that any read beyond is a real overrun.
        std::vector<unsigned char> cut(block.begin(), block.begin() + c.sizeBytes);
        // Even a cut block reports all of its bytes as consumed.
        EXPECT_EQ(set->readData(cut.data(), c.sizeBytes, 0), c.sizeBytes) << c.what;
        EXPECT_EQ(set->getValue(0, kVersion), c.version) << c.what;
        EXPECT_EQ(set->getValue(0, kWave), c.wave) << c.what;
        // Parameters after the last one read keep their values.
        EXPECT_EQ(set->getValue(0, kNote), 72) << c.what;
    }
}

// Each forged block has a header whose size word is 0, followed by version 300. Only the byte
// count passed to readData bounds the read.
TEST(ParaSetBlock, LyingLengthsNeverReadPastTheBlock) {
    // Version, then an enumeration whose length word claims more than the block holds, then a switch.
    ParaSet_c set(kGod2, 1, 4);
    Parameter_c* p = set.getParameters(0);
    p[0].define("Version", "", 0.0f, 200, 9900, 2, 200, 0);
    p[1].defineString("Name", false, false, nullptr);
    p[2].defineArray("Values", 3);
    p[3].defineSwitch("Sync", 0);
    set.finishDefinition();

    struct Case {
        const char* what;
        std::vector<unsigned char> block;
        const char* name;   // text of parameter 1 afterwards
        float element0;     // array element 0 afterwards
        int switchValue;    // parameter 3 afterwards
    };
    std::vector<Case> cases;
    {
        auto b = words({kGod2, 0, 0, 300});
        appendText(b, 4000, "abc", 4);  // length runs far past the end
        cases.push_back({"text length past the end", b, "", 7.0f, 1});
    }
    {
        auto b = words({kGod2, 0, 0, 300});
        appendText(b, 8, "abcdefgh", 4);  // text cut by the end of the block
        cases.push_back({"text cut by the block end", b, "", 7.0f, 1});
    }
    {
        auto b = words({kGod2, 0, 0, 300});
        appendText(b, 4, "abcd", 4);  // no terminator inside its length
        // Array count 3, then the floats 1.0, 2.0 and 3.0, then switch 0.
        auto tail = words({3, 0x3F800000, 0x40000000, 0x40400000, 0});
        b.insert(b.end(), tail.begin(), tail.end());
        cases.push_back({"unterminated text stays inside its length", b, "abcd", 1.0f, 0});
    }
    {
        auto b = words({kGod2, 0, 0, 300});
        appendText(b, -8, "", 0);  // negative length: no text
        // A negative length reads no text, yet the array and the switch after it are still read.
        auto tail = words({2, 0x3F800000, 0x40000000, 1});
        b.insert(b.end(), tail.begin(), tail.end());
        cases.push_back({"negative text length", b, "", 1.0f, 1});
    }
    {
        auto b = words({kGod2, 0, 0, 300});
        appendText(b, 4, "ab", 4);
        // An impossible count leaves element 0 at zero rather than at the 7.0 it held before.
        auto tail = words({1000000, 0x3F800000});
        b.insert(b.end(), tail.begin(), tail.end());
        cases.push_back({"array count past the end", b, "ab", 0.0f, 1});
    }
    {
        auto b = words({kGod2, 0, 0, 300});
        appendText(b, 4, "ab", 4);
        auto tail = words({-2, 0x3F800000, 0});
        b.insert(b.end(), tail.begin(), tail.end());
        cases.push_back({"negative array count", b, "ab", 0.0f, 1});
    }
    {
        auto b = words({kGod2, 0, 0, 300});
        appendText(b, 4, "ab", 4);
        // Five elements into an array of three: element 0 gets 1.0 and the extras overwrite the
        // last element.
        auto tail = words({5, 0x3F800000, 0x40000000, 0x40400000, 0x40800000, 0x40A00000, 0});
        b.insert(b.end(), tail.begin(), tail.end());
        cases.push_back({"more elements than the array holds go to the last one", b, "ab", 1.0f, 0});
    }
    for (Case& c : cases) {
        set.setString(0, 1, "old");
        set.getParameter(0, 2)->setArrayValue(0, 7.0f);
        set.setValue(0, 3, 1);
        // An exact-size copy: reading one byte beyond is an overrun that the sanitizer builds catch.
        std::vector<unsigned char> exact(c.block);
        EXPECT_EQ(set.readData(exact.data(), static_cast<int>(exact.size()), 0), static_cast<int>(exact.size())) << c.what;
        EXPECT_EQ(set.getValue(0, 0), 300) << c.what;
        char name[Parameter_c::kTextBufferSize];
        set.getString(0, 1, name);
        EXPECT_STREQ(name, c.name) << c.what;
        EXPECT_EQ(set.getParameter(0, 2)->getArrayValue(0), c.element0) << c.what;
        EXPECT_EQ(set.getValue(0, 3), c.switchValue) << c.what;
    }
    const std::vector<unsigned char> lastElement = cases.back().block;
    set.readData(lastElement.data(), static_cast<int>(lastElement.size()), 0);
    // The fifth value, 5.0, is the one the last element keeps.
    EXPECT_EQ(set.getParameter(0, 2)->getArrayValue(2), 5.0f);
}

TEST(ParaSetBlock, ValuesAreClampedAndOddInputsAreSafe) {
    auto set = makeMixedSet(1);
    // 100000 and -100000 go beyond both ranges: the version clamps to its maximum 9900 and the
    // level to -91.
    auto block = words({kGod2, 0, 0, 100000, -100000});
    set->readData(block.data(), static_cast<int>(block.size()), 0);
    EXPECT_EQ(set->getValue(0, kVersion), 9900);
    EXPECT_EQ(set->getValue(0, kLevel), -91);
    // A negative size or a null block reads nothing and reports 0.
    EXPECT_EQ(set->readData(block.data(), -4, 0), 0);
    EXPECT_EQ(set->readData(nullptr, 20, 0), 0);
    set->setLocked(true);
    set->setValue(0, kVersion, 500);
    // A locked set still reports the whole block as consumed but changes no value. resetAll leaves
    // it unchanged too.
    EXPECT_EQ(set->readData(block.data(), static_cast<int>(block.size()), 0), static_cast<int>(block.size()));
    EXPECT_EQ(set->getValue(0, kVersion), 500);
    set->resetAll();
    EXPECT_EQ(set->getValue(0, kVersion), 500);
}

// Every set holds 50 and resets to 0. A negative first is raised to 0 and end is cut to the set
// count. When end is not above first, only set end − 1 is reset, as {5, 3} and {4, 4} show. A
// first past the last set resets nothing.
TEST(ParaSetSets, ResetRangeClampsLikeCallersExpect) {
    struct Case {
        int first, end;
        std::vector<int> reset;
    } const cases[] = {
        {5, 3, {2}},
        {0, 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {-4, 2, {0, 1}},
        {8, 99, {8, 9}},
        {12, 15, {}},
        {4, 4, {3}},
    };
    for (const Case& c : cases) {
        ParaSet_c set(kGod2, 10, 1);
        set.getParameters(0)[0].define("x", "", 0.0f, 0, 100, 0, 0, 0);
        set.finishDefinition();
        for (int s = 0; s < 10; ++s) set.setValue(s, 0, 50);
        set.resetRange(c.first, c.end);
        for (int s = 0; s < 10; ++s) {
            const bool expectReset = std::find(c.reset.begin(), c.reset.end(), s) != c.reset.end();
            EXPECT_EQ(set.getValue(s, 0), expectReset ? 0 : 50) << c.first << ".." << c.end << " set " << s;
        }
    }
}

TEST(ParaSetSets, CopiesShareDefinitionsButOwnTheirTexts) {
    auto set = makeMixedSet(3);
    EXPECT_TRUE(set->isDefined());
    set->setString(0, kPath, "a.tun");
    // Repeating finishDefinition copies set 0's text into the other sets, as set 2 shows. Setting
    // set 1 afterwards still leaves set 0 unchanged.
    set->finishDefinition();  // a second run must neither leak nor share
    set->setString(1, kPath, "b.tun");
    char text[Parameter_c::kTextBufferSize];
    set->getString(0, kPath, text);
    EXPECT_STREQ(text, "a.tun");
    set->getString(2, kPath, text);
    EXPECT_STREQ(text, "a.tun");
    EXPECT_EQ(set->getParameter(1, kWave)->getDefinition(), set->getParameter(0, kWave)->getDefinition());
    // A narrowed range in one set stays there.
    set->setMaximum(1, kVersion, 300);
    EXPECT_EQ(set->getParameter(1, kVersion)->getMax(), 300);
    EXPECT_EQ(set->getParameter(2, kVersion)->getMax(), 9900);
    // Arrays belong to each set.
    set->getParameter(1, kArray)->setArrayValue(0, 3.0f);
    EXPECT_EQ(set->getParameter(2, kArray)->getArrayValue(0), 0.0f);
}

TEST(ParaSetSets, InvalidSetsAndIndexes) {
    auto set = makeMixedSet(2);
    set->setValue(1, kVersion, 777);
    // Valid sets are 0 and 1 only. Reads from an invalid set return 0 and writes to one are
    // ignored.
    EXPECT_FALSE(set->isValidSet(-1));
    EXPECT_FALSE(set->isValidSet(2));
    EXPECT_FALSE(set->isValidSet(65536));
    EXPECT_EQ(set->getValue(5, kVersion), 0);
    EXPECT_EQ(set->getValue(-1, kVersion), 0);
    EXPECT_EQ(set->getParameters(2), nullptr);
    set->setValue(-1, kVersion, 300);  // ignored
    // 310 is the version default, so the write to set -1 did not reach set 0.
    EXPECT_EQ(set->getValue(0, kVersion), 310);
    // Indexes are clamped: -3 addresses parameter 0, 99 the last one.
    EXPECT_EQ(set->getValue(1, -3), 777);
    set->setValue(0, 99, 1);
    // Index 99 is clamped to the array parameter, whose value stays 0.
    EXPECT_EQ(set->getParameter(0, kArray)->getValue(), 0);
    char name[24];
    set->getName(1, -3, name);
    EXPECT_STREQ(name, "Version");
    set->getUnit(0, kLevel, name);
    EXPECT_STREQ(name, "dB");
    char display[16];
    set->getDisplay(0, kLevel, display, sizeof(display));
    EXPECT_STREQ(display, "-6.0");
    EXPECT_NEAR(set->getStep(kSwitch, 1), 1.001f, 1e-6f);

    // A set with no parameters is not valid. Its size, reads and resets all do nothing.
    ParaSet_c empty(kGod2, 4, 0);
    EXPECT_FALSE(empty.isValid());
    EXPECT_EQ(empty.getParameters(0), nullptr);
    EXPECT_EQ(empty.getDataSize(0), 0);
    auto block = words({kGod2, 16, 0, 5});
    EXPECT_EQ(empty.readData(block.data(), 16, 0), 0);
    empty.resetAll();
}

}  // namespace

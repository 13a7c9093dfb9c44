/*
 * Checks ZelkaGlo_c, the global parameter block, through a fixture that defines two parameter sets
 * and reads set 0. The tests cover the 104-slot parameter table, enumeration texts together with
 * older names that map to the same values, the stored block layout and reading it back into set 1,
 * the filter type mapping, and the display range of modulation amounts. That range follows chains
 * of depth destinations to the slot where they end.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "framework/ParaSet.h"
#include "modules/ZelkaGlo.h"

namespace {

struct ZelkaGlobals : ::testing::Test {
    ParaSet_c* set = nullptr;
    ZelkaGlo_c glo;
    // Two sets are defined so that block data written from set 0 can be read into set 1.
    void SetUp() override { glo.defineParameters(&set, 2); }
    // Returns parameter i of set 0, dereferenced without a null check.
    Parameter_c& p(int i) { return *glo.getParameter(0, i); }
    std::string entry(int i) {
        char text[64];
        p(i).getEntryText(text, sizeof text);
        return text;
    }
};

}  // namespace

TEST_F(ZelkaGlobals, DefinesTheParametersInStoredOrder) {
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(glo.getModuleId(), 1398359858);
    // Slot 0 is left undefined, which leaves 103 real parameters.
    EXPECT_EQ(set->getCount(), 104);
    EXPECT_EQ(p(0).getKind(), kParamUndefined);
    // Modulation sources, amounts and destinations each take 24 slots (4..27, 28..51 and 52..75),
    // and only the first and last slot of each run are checked. The curve is 0 for every row
    // except Detune (5) and Spread (4).
    const struct { int index; const char* name; const char* unit; int kind, min, max, decimals, def; float curve; } rows[] = {
        {1, "PrgName", "", kParamText, 0, 0, 0, 0, 0.0f},
        {2, "Main Vol.", "dB", kParamLevel, -91, 45, 0, -30, 0.0f},
        {3, "Scal.Centr", "", kParamNote, 24, 108, 0, 60, 0.0f},
        {4, "Mod.Source", "", kParamEnum, -1, 16, 16, -1, 0.0f},
        {27, "Mod.Source", "", kParamEnum, -1, 16, 16, -1, 0.0f},
        {28, "Mod.Amount", "", kParamNumber, -10000, 10000, 4, 0, 0.0f},
        {51, "Mod.Amount", "", kParamNumber, -10000, 10000, 4, 0, 0.0f},
        {52, "Mod.Dest.", "", kParamEnum, -1, 13, 16, -1, 0.0f},
        {75, "Mod.Dest.", "", kParamEnum, -1, 13, 16, -1, 0.0f},
        {76, "DMVol", "", kParamSwitch, 0, 1, 3, 1, 0.0f},
        {77, "DMVel", "", kParamSwitch, 0, 1, 3, 1, 0.0f},
        {78, "DMWh ", "", kParamSwitch, 0, 1, 3, 1, 0.0f},
        {79, "Preset Save Path", "", kParamText, 0, 0, 0, 0, 0.0f},
        {80, "Preset Load Path", "", kParamText, 0, 0, 0, 0, 0.0f},
        {81, "EnvDepth0", "", kParamNumber, -100, 100, 2, 0, 0.0f},
        {82, "PE to Osc 0 On", "", kParamSwitch, 0, 1, 3, 0, 0.0f},
        {83, "PE to Osc 1 On", "", kParamSwitch, 0, 1, 3, 0, 0.0f},
        {84, "Glide Retrig AmpEnv", "", kParamSwitch, 0, 1, 3, 0, 0.0f},
        {85, "Glide Retrig FilEnv", "", kParamSwitch, 0, 1, 3, 0, 0.0f},
        {86, "Detune", "cent", kParamNumber, 0, 1000, 1, 0, 5.0f},
        {87, "Osc Bal", "", kParamNumber, 0, 100, 2, 50, 0.0f},
        {88, "Exactness", "%", kParamNumber, 90, 100, 2, 100, 0.0f},
        {89, "Fil Type", "", kParamEnum, 0, 3, 4, 0, 0.0f},
        {90, "Fil Inv", "", kParamSwitch, 0, 1, 3, 0, 0.0f},
        {91, "Spread", "cent", kParamNumber, 0, 5000, 2, 0, 4.0f},
        {92, "LFO 0 Mono ", "", kParamSwitch, 0, 1, 3, 0, 0.0f},
        {93, "LFO 1 Mono ", "", kParamSwitch, 0, 1, 3, 0, 0.0f},
        {94, "LFO 2 Mono ", "", kParamSwitch, 0, 1, 3, 0, 0.0f},
        {95, "Voices", "", kParamEnum, 1, 13, 4, 13, 0.0f},
        {96, "LFO Select", "", kParamEnum, 0, 2, 5, 0, 0.0f},
        {97, "Ringmod mix", "%", kParamNumber, 0, 100, 2, 0, 0.0f},
        {98, "RingMod OOL", "", kParamSwitch, 0, 1, 3, 0, 0.0f},
        {99, "Noise mix", "%", kParamNumber, 0, 100, 2, 0, 0.0f},
        {100, "Vel->Vol", "%", kParamNumber, 0, 100, 2, 90, 0.0f},
        {101, "Filter FM Source", "", kParamEnum, 0, 2, 5, 0, 0.0f},
        {102, "Filter FM Depth", "%", kParamNumber, 0, 100, 2, 0, 0.0f},
        {103, "Osc PW Offset", "", kParamSwitch, 0, 1, 3, 1, 0.0f},
    };
    for (const auto& r : rows) {
        Parameter_c& q = p(r.index);
        char name[32], unit[32];
        q.getName(name, sizeof name);
        q.getUnit(unit, sizeof unit);
        EXPECT_STREQ(name, r.name) << r.index;
        EXPECT_STREQ(unit, r.unit) << r.index;
        EXPECT_EQ(q.getKind(), r.kind) << r.index;
        EXPECT_EQ(q.getMin(), r.min) << r.index;
        EXPECT_EQ(q.getMax(), r.max) << r.index;
        EXPECT_EQ(q.getDecimals(), r.decimals) << r.index;
        EXPECT_EQ(q.getValue(), r.def) << r.index;
        EXPECT_FLOAT_EQ(q.getCurve(), r.curve) << r.index;
    }
    EXPECT_EQ(p(28).getDefinition()->maxChars, 5);
    // At its default of 13, Voices reports being at infinity, the value that the "all" texts below
    // also select.
    EXPECT_TRUE(p(95).isAtInfinity());
    EXPECT_NEAR(p(2).getGain(), 0.501f, 0.001f);  // -6.0 dB
    // The second set starts as a copy of the first.
    EXPECT_EQ(glo.getValue(1, ZelkaGlo_c::kVelVol), 90);
}

TEST_F(ZelkaGlobals, EnumerationTextsAndTheirOlderNames) {
    EXPECT_EQ(entry(ZelkaGlo_c::kModSource), "      - - -     ");
    // Sources run from -1 to 16, giving 18 entries of 16 characters; destinations run from -1 to
    // 13, giving 15 entries.
    EXPECT_EQ(std::strlen(glo.sourceList().getList()), 18u * 16u);
    EXPECT_EQ(std::strlen(glo.destinationList().getList()), 15u * 16u);
    // Older spellings resolve to the same value as current ones. Both Note played (log) spellings
    // give 0 and both Aftertouch names give 3. Voices accepts " all" and "all " for 13 and " 3  "
    // for 3.
    const struct { int index; const char* text; int value; } names[] = {
        {ZelkaGlo_c::kModSource, "Note played(log)", 0},
        {ZelkaGlo_c::kModSource, "Note played (lg)", 0},
        {ZelkaGlo_c::kModSource, "Note played (ln)", 1},
        {ZelkaGlo_c::kModSource, "Aftertouch(poly)", 3},
        {ZelkaGlo_c::kModSource, "Aftertouch(mono)", 3},
        {ZelkaGlo_c::kModSource, "CC18 Controller ", 11},
        {ZelkaGlo_c::kModSource, "LFO 1           ", 15},
        {ZelkaGlo_c::kModSource, "Constant        ", 16},
        {ZelkaGlo_c::kModDest + 3, "Amplitude Osc 2 ", 3},
        {ZelkaGlo_c::kModDest + 3, "Cutoff Filter   ", 6},
        {ZelkaGlo_c::kModDest + 3, "ModulationDepth2", 11},
        {ZelkaGlo_c::kModDest + 3, "LFO 1 Speed     ", 13},
        {ZelkaGlo_c::kVoices, "mono", 1},
        {ZelkaGlo_c::kVoices, " all", 13},
        {ZelkaGlo_c::kVoices, " 3  ", 3},
        {ZelkaGlo_c::kVoices, "all ", 13},
        {ZelkaGlo_c::kFilType, "BP12", 2},
        {ZelkaGlo_c::kFilterFmSource, "Noise", 2},
        {ZelkaGlo_c::kLfoSelect, "LFO 3", 2},
    };
    for (const auto& n : names) {
        p(n.index).setString(n.text);
        EXPECT_EQ(p(n.index).getValue(), n.value) << n.text;
    }
    // The entry text also follows a value set directly, without going through setString.
    p(ZelkaGlo_c::kModDest).setValue(ZelkaGlo_c::kDstDepth1);
    EXPECT_EQ(entry(ZelkaGlo_c::kModDest), "Matrix Depth 1  ");
    p(ZelkaGlo_c::kModSource).setValue(ZelkaGlo_c::kSrcPitchWheel);
    EXPECT_EQ(entry(ZelkaGlo_c::kModSource), "Pitch Wheel     ");
}

TEST_F(ZelkaGlobals, ABlockStoresSlotZeroAsZeroAndEnumerationsByText) {
    // Velocity makes the first source differ from its default of -1, so reading into set 1 shows a
    // real transfer.
    p(ZelkaGlo_c::kModSource).setValue(ZelkaGlo_c::kSrcVelocity);
    // getDataSize gives a size in bytes; the block is then inspected as 32-bit words.
    std::vector<std::int32_t> words(static_cast<std::size_t>(set->getDataSize(0)) / 4);
    ASSERT_EQ(set->writeData(words.data(), 0), static_cast<int>(words.size() * 4));
    EXPECT_EQ(words[0], 1398359858);
    // Slots follow from word 3. Slot 0 and plain numbers take one word each, while text and
    // enumeration values take a byte length followed by their padded text. "PrgName" is length 4
    // plus one word, which puts Main Vol. at word 6. Mod.Source's 20 bytes fill words 9 to 13.
    EXPECT_EQ(words[3], 0);        // slot 0: no definition
    EXPECT_EQ(words[4], 4);        // "PrgName": empty text
    EXPECT_EQ(words[6], -30);      // "Main Vol."
    EXPECT_EQ(words[7], 60);       // "Scal.Centr"
    EXPECT_EQ(words[8], 20);       // "Mod.Source" 0: 16 characters, terminator, fill
    EXPECT_EQ(std::memcmp(&words[9], "Velocity        ", 16), 0);

    // Read back into the second set.
    ASSERT_EQ(set->readData(words.data(), static_cast<int>(words.size() * 4), 1), static_cast<int>(words.size() * 4));
    EXPECT_EQ(glo.getValue(1, ZelkaGlo_c::kModSource), ZelkaGlo_c::kSrcVelocity);
    // Voices is read back as 13 from its stored enumeration text.
    EXPECT_EQ(glo.getValue(1, ZelkaGlo_c::kVoices), 13);
}

TEST(ZelkaGloFilterType, MapsTheFourTypesOntoTheFilter) {
    EXPECT_EQ(ZelkaGlo_c::filterTypeFor(0), 1);  // LP12
    EXPECT_EQ(ZelkaGlo_c::filterTypeFor(1), 2);  // LP24
    EXPECT_EQ(ZelkaGlo_c::filterTypeFor(2), 5);  // BP12
    EXPECT_EQ(ZelkaGlo_c::filterTypeFor(3), 3);  // HP12
    // Out-of-range type 7 gives 1, the same result as type 0.
    EXPECT_EQ(ZelkaGlo_c::filterTypeFor(7), 1);
}

TEST_F(ZelkaGlobals, TheAmountDisplayRangeFollowsDepthChains) {
    auto dest = [&](int slot, int d) { glo.setValue(0, ZelkaGlo_c::kModDest + slot, d); };
    dest(0, ZelkaGlo_c::kDstMainPitch);
    dest(1, ZelkaGlo_c::kDstDepth1);   // slot 1 scales slot 0, which ends on a pitch
    dest(2, ZelkaGlo_c::kDstCutoff);
    dest(3, ZelkaGlo_c::kDstDepth3);   // slot 3 -> slot 2 -> cutoff
    dest(4, ZelkaGlo_c::kDstOsc2Pitch);
    // A slot whose chain ends on a pitch destination displays over a range of 48, while one that
    // ends on the cutoff or is off gives 0. Slot 1 inherits 48 from slot 0, and slot 3 gets 0
    // through slot 2.
    EXPECT_EQ(glo.modulationDisplayRange(0, 0), 48);
    EXPECT_EQ(glo.modulationDisplayRange(0, 1), 48);
    EXPECT_EQ(glo.modulationDisplayRange(0, 2), 0);
    EXPECT_EQ(glo.modulationDisplayRange(0, 3), 0);
    EXPECT_EQ(glo.modulationDisplayRange(0, 4), 48);
    EXPECT_EQ(glo.modulationDisplayRange(0, 5), 0);   // off
    dest(0, ZelkaGlo_c::kDstDepth2);
    dest(1, ZelkaGlo_c::kDstDepth1);   // slots 0 and 1 on each other's depth: gives up after 5 steps
    // A loop of depth destinations resolves to 0 rather than following the chain indefinitely.
    EXPECT_EQ(glo.modulationDisplayRange(0, 0), 0);
    EXPECT_EQ(glo.modulationDisplayRange(7, 0), 0);   // no such set
}

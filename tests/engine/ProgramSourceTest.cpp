/*
 * Tests the compiler that turns a text program source into sound bytes. A source is a "Program =
 * name" line followed by bracketed sections of "Parameter = value" lines, and it is read together
 * with a file name whose leading digits give the program number. The first test compiles a source
 * and loads the bytes into a separate instrument through the chunk machinery, then reads each
 * parameter back. The error tests check three things on failure: compile returns false, the output
 * stays empty, and each message starts with "file:line: ". read comes before compile, and errors()
 * is looked at after compile.
 */
#include "presets/ProgramSource.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ModuleGroup.h"
#include "framework/ParaSet.h"
#include "presets/ChunkFormat.h"
#include "presets/ProgramHost.h"
#include "ZelkaRig.h"

namespace {

// The text of a source with the program line in front.
std::string source(const std::string& body) { return "Program = Test Sound\n" + body; }

TEST(ProgramSource, CompilesASoundThatLoadsWithItsValuesAndName) {
    ProgramSource_c s;
    // The text mixes comment lines, a blank line, padding around names and values, and both lower-
    // and upper-case spellings ("[filter]", "RESONANCE"). Values are written as the parameter
    // displays them (dB, note lengths, the inch mark of a range), and "#2" picks the second of
    // several parameters sharing one name.
    ASSERT_TRUE(s.read(source("# comment\n\n[filter]\n  cutoff =  1200 \nRESONANCE = 30\n"
                              "[Globals]\nFil Type = LP24\nMain Vol. = -9.0 dB\n"
                              "Mod.Source #2 = LFO 1\nMod.Amount #2 = 0.0025\nMod.Dest. #2 = Cutoff Filter\n"
                              "[LFO 1]\nFrequency (Notes) = 1/16\nFrequency #1 = 2.50\n"
                              "[Osc 1 Waves]\nRange 1 = 16\"\n"),
                       "07-Test.zps"));
    EXPECT_EQ(s.number(), 7);
    EXPECT_EQ(s.name(), "Test Sound");
    // The preset name comes from the number and the program name, not from the source's file name:
    // "07-Test.zps" with "Test Sound" gives "07 Test Sound.fxp".
    EXPECT_EQ(s.presetFileName(), "07 Test Sound.fxp");
    std::vector<unsigned char> sound;
    // On failure the first error is printed, so a broken source shows its message.
    ASSERT_TRUE(s.compile(sound)) << (s.errors().empty() ? "" : s.errors()[0]);
    ASSERT_FALSE(sound.empty());

    // The bytes load into another instrument as the plug-in loads a preset.
    struct Host : ProgramHost_c {
        int getHostId() const override { return 0; }
    } host;
    ZelkaRig rig;
    ChunkFormat_c chunk(rig.core, host);
    chunk.setNotifications(false);
    // The bytes go into program 0, and a result above 0 means the load was taken.
    ASSERT_GT(chunk.setInstrumentProgramData(0, sound.data(), static_cast<int>(sound.size())), 0);
    ParaSet_c* filter = rig.groupSet(ZelkaAssembly_c::kGroupFilter);
    ParaSet_c* globals = rig.groupSet(ZelkaAssembly_c::kGroupGlobals);
    ParaSet_c* lfo = rig.groupSet(ZelkaAssembly_c::kGroupLfo1);
    ParaSet_c* waves = rig.groupSet(ZelkaAssembly_c::kGroupWaveSet1);
    EXPECT_EQ(filter->getValue(0, FilterSV3_c::kCutoff), 1200);
    EXPECT_EQ(filter->getValue(0, FilterSV3_c::kResonance), 30);
    EXPECT_EQ(globals->getValue(0, ZelkaGlo_c::kFilType), ZelkaGlo_c::kLP24);
    // "-9.0 dB" is stored as -45, so the stored value is not the number written in the source.
    EXPECT_EQ(globals->getValue(0, ZelkaGlo_c::kMainVol), -45);
    // Occurrences count from 1 in the text but indices from 0, so "#2" lands on base index + 1.
    EXPECT_EQ(globals->getValue(0, ZelkaGlo_c::kModSource + 1), ZelkaGlo_c::kSrcLfo1);
    // The amount 0.0025 is stored as 25, and the frequency 2.50 below as 250.
    EXPECT_EQ(globals->getValue(0, ZelkaGlo_c::kModAmount + 1), 25);
    EXPECT_EQ(globals->getValue(0, ZelkaGlo_c::kModDest + 1), ZelkaGlo_c::kDstCutoff);
    EXPECT_STREQ(globals->getParameters(0)[ZelkaGlo_c::kPrgName].getText(), "Test Sound");
    EXPECT_EQ(lfo->getValue(0, LFOSimp_c::kFrequency), 250);
    char entry[32];
    lfo->getParameters(0)[LFOSimp_c::kNoteValue].getDisplay(entry, sizeof entry);
    // The note value is checked through its display text, which ends in a space.
    EXPECT_STREQ(entry, "1/16 ");
    // The range written as 16" is stored as -1.
    EXPECT_EQ(waves->getValue(0, WaveROM3C_c::kRange1), -1);
    // Unlisted parameters keep their defaults.
    EXPECT_EQ(filter->getValue(0, FilterSV3_c::kCutKeyF), 0);
    EXPECT_EQ(globals->getValue(0, ZelkaGlo_c::kVelVol), 90);
}

// One failing case: the text and file name to compile, the line the first error must name, and a
// fragment its message must contain.
struct ErrorCase {
    const char* what;
    const char* fileName;
    std::string text;
    int line;             // of the first error
    const char* message;  // part of it
};

TEST(ProgramSource, ErrorsNameTheFileAndLine) {
    const ErrorCase cases[] = {
        {"no program line", "01-x.zps", "[Filter]\nCutoff = 100\n", 1, "no 'Program = name'"},
        {"no number in the file name", "x.zps", source("[Filter]\nCutoff = 100\n"), 1, "program number"},
        {"a name that cannot name a file", "01-x.zps", "Program = A/B\n", 1, "may not contain '/'"},
        {"a name too long", "01-x.zps", "Program = " + std::string(21, 'a') + "\n", 1, "1 to 20 characters"},
        {"a value before any section", "01-x.zps", source("Cutoff = 100\n"), 2, "only 'Program = name'"},
        {"a line without '='", "01-x.zps", source("[Filter]\nCutoff 100\n"), 3, "expected 'Parameter = value'"},
        {"an unknown section", "01-x.zps", source("[Flanger]\nRate = 1\n"), 3, "unknown section [Flanger]"},
        {"an unknown parameter", "01-x.zps", source("[Filter]\nDrive = 1\n"), 3, "has no parameter 'Drive'"},
        {"an ambiguous name", "01-x.zps", source("[LFO 1]\nFrequency = 1/8\n"), 3, "'Frequency (Notes)'"},
        {"an occurrence that is not there", "01-x.zps", source("[LFO 1]\nFrequency #3 = 1\n"), 3,
         "has 2 parameter(s)"},
        {"an unreadable value", "01-x.zps", source("[Filter]\nCutoff = 1200 ms\n"), 3, "not the parameter's unit"},
        {"a value out of range", "01-x.zps", source("[Filter]\nResonance = 101\n"), 3, "the range is 0 to 100"},
        {"an unknown entry", "01-x.zps", source("[LFO 1]\nWaveform = Sawtooth\n"), 3, "'Sawtoo'"},
        {"a parameter set twice", "01-x.zps", source("[Filter]\nCutoff = 100\n[Filter]\nCutoff = 200\n"), 5,
         "set twice"},
        {"the program name as a parameter", "01-x.zps", source("[Globals]\nPrgName = x\n"), 3, "\"Program\" line"},
        {"the format version", "01-x.zps", source("[Filter]\nVersion = 2.00\n"), 3, "format version"},
        {"a value the load overrides", "01-x.zps", source("[Filter]\nType = BP24\n"), 3,
         "does not survive loading"},
        {"a one-shot switch", "01-x.zps", source("[Globals]\nFil Inv = On\n"), 3, "does not survive loading"},
    };
    // Every case gets a fresh source. read's result is not checked; only compile's result and the
    // error list are.
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramSource_c s;
        s.read(c.text, c.fileName);
        std::vector<unsigned char> sound;
        EXPECT_FALSE(s.compile(sound));
        EXPECT_TRUE(sound.empty());
        ASSERT_FALSE(s.errors().empty());
        const std::string& first = s.errors()[0];
        // rfind with position 0 only matches at the start, so this checks that the message begins
        // with "file:line: ".
        EXPECT_EQ(first.rfind(std::string(c.fileName) + ":" + std::to_string(c.line) + ": ", 0), 0u) << first;
        EXPECT_NE(first.find(c.message), std::string::npos) << first;
    }
}

TEST(ProgramSource, EveryErrorOfASourceIsReportedInLineOrder) {
    ProgramSource_c s;
    s.read(source("[Filter]\nCutoff = fast\nnonsense\n[LFO 1]\nWaveform = Wobble\n"), "01-x.zps");
    std::vector<unsigned char> sound;
    ASSERT_FALSE(s.compile(sound));
    ASSERT_EQ(s.errors().size(), 3u);
    EXPECT_EQ(s.errors()[0].rfind("01-x.zps:3: ", 0), 0u);
    EXPECT_EQ(s.errors()[1].rfind("01-x.zps:4: ", 0), 0u);
    EXPECT_EQ(s.errors()[2].rfind("01-x.zps:6: ", 0), 0u);
}

}  // namespace

// The synth and instrument settings modules: every parameter in stored order with name, kind, range,
// default and decimals; the generated output list; the zone check.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/SynGlo.h"
#include "engine/SynGloIns.h"

namespace {

// Expected description of one parameter; index must equal its position in the array, so a missing
// or extra row is caught.
struct Row {
    int index;
    const char* name;
    int kind;
    int min, max, def, decimals;  // decimals: places for numbers, width for enumerations
};

// Compares the module's parameter set with the rows: first the count, then for each index the name
// and kind, and for non-text kinds the minimum, maximum, default and current value, which must
// still equal the default. Decimals are compared only for numbers and enumerations, where they
// mean places or entry width.
void expectRows(Part_c& module, const Row* rows, int count, int expectedCount) {
    ASSERT_NE(module.getParameterSet(), nullptr);
    ASSERT_EQ(module.getParameterSet()->getCount(), expectedCount);
    // The row table must have exactly the module's count, so a parameter added to the module needs
    // a new row here.
    ASSERT_EQ(count, expectedCount);
    for (int i = 0; i < count; ++i) {
        const Row& r = rows[i];
        ASSERT_EQ(r.index, i);
        const Parameter_c* p = module.getParameter(0, i);
        ASSERT_NE(p, nullptr);
        const ParameterDefinition_c* d = p->getDefinition();
        ASSERT_NE(d, nullptr);
        EXPECT_STREQ(d->name, r.name) << "index " << i;
        EXPECT_EQ(p->getKind(), r.kind) << r.name << " index " << i;
        // Text parameters have no numeric range or default to compare.
        if (r.kind == kParamText) continue;
        EXPECT_EQ(p->getMin(), r.min) << r.name;
        EXPECT_EQ(p->getMax(), r.max) << r.name;
        EXPECT_EQ(p->getDefault(), r.def) << r.name;
        EXPECT_EQ(p->getValue(), r.def) << r.name;
        if (r.kind == kParamNumber || r.kind == kParamEnum) {
            EXPECT_EQ(p->getDecimals(), r.decimals) << r.name;
        }
    }
}

// One-letter aliases keep the row tables aligned in columns.
constexpr int N = kParamNumber, E = kParamEnum, S = kParamSwitch, T = kParamText, C = kParamChannel,
              K = kParamNote, L = kParamLevel;

TEST(SynGloTest, ParametersInStoredOrder) {
    // Built with two outputs: the maximum of "Stereo Outs" and "Mono Outs".
    SynGlo_c module(2);
    ParaSet_c* shared = nullptr;
    module.defineParameters(&shared, 5);  // forwards to the single set
    ASSERT_EQ(shared, module.getParameterSet());
    EXPECT_EQ(shared->getSetCount(), 1);
    EXPECT_EQ(shared->getModuleId(), 0x53594730);  // SYG0
    // -24 * 5 - 1 = -121: 120 steps of 0.2 dB reach -24 dB, and the one step below stands for
    // minus infinity.
    const int masterMin = -24 * 5 - 1;  // level in 0.2 dB steps, minus infinity below -24 dB
    const Row rows[] = {
        {0, "Version", N, 200, 9900, 200, 2},
        {1, "Edit Ins", N, 0, 64, 0, 0},
        {2, "Undo/Redo", S, 0, 1, 0, 0},
        {3, "Glo Tune", N, 4153, 4662, 4400, 1},
        {4, "CCAssignActive", S, 0, 1, 0, 0},
        {5, "Saved or Loaded Presets", S, 0, 1, 0, 0},
        {6, "CPU Load", N, 0, 1000, 0, 1},
        {7, "SRFactor", N, 10, 100, 100, 2},
        {8, "VelCurve", N, 0, 9, 5, 0},
        {9, "Automatik 1", S, 0, 1, 0, 0},
        {10, "keyboard", N, 0, 1000000, 0, 0},
        {11, "Stereo Outs", N, 0, 2, 1, 0},
        {12, "Mono Outs", N, 0, 2, 0, 0},
        {13, "", E, 0, 2, 0, 5},
        {14, "", E, 0, 2, 0, 8},
        {15, "", S, 0, 1, 0, 0},
        {16, "Generation Range", N, 0, 100, 5, 2},
        {17, "ECS Save Path", T, 0, 0, 0, 0},
        {18, "ECS Load Path", T, 0, 0, 0, 0},
        {19, "Version string to display", T, 0, 0, 0, 0},
        {20, "System Error Code", N, 0, 65535, 0, 0},
        {21, "SynthEdited", S, 0, 1, 0, 0},
        {22, "Choke", S, 0, 1, 1, 0},
        {23, "Sample Display", E, 0, 1, 0, 4},
        {24, "Kit Name Display", T, 0, 0, 0, 0},
        {25, "Edit Page", N, 0, 99, 0, 0},
        {26, "Program", N, 0, 127, 0, 0},
        {27, "Bank", N, 0, 127, 0, 0},
        {28, "Master Vol", L, masterMin, 30, 0, 0},
        {29, "Multi Save", T, 0, 0, 0, 0},
        {30, "Multi Load", T, 0, 0, 0, 0},
        {31, "Pitch Bend Up Amount", N, 0, 24, 2, 0},
        {32, "Pitch Bend Down Amount", E, -1, 24, -1, 4},
        {33, "MIDI CC Mode", E, 0, 1, 1, 12},
    };
    // kCount and the number of rows must agree.
    expectRows(module, rows, static_cast<int>(std::size(rows)), SynGlo_c::kCount);
    EXPECT_FLOAT_EQ(module.getParameter(0, SynGlo_c::kGenerationRange)->getCurve(), 4.0f);

    char unit[24];
    // Generation Range reports "%" as its unit.
    module.getUnit(0, SynGlo_c::kGenerationRange, unit);
    EXPECT_STREQ(unit, "%");
    char text[64];
    // At its default of -1, Pitch Bend Down displays as "link"; only the first four characters,
    // the entry width, are compared.
    module.getDisplay(0, SynGlo_c::kPitchBendDown, text, sizeof text);
    EXPECT_EQ(std::string(text).substr(0, 4), "link");
    module.getDisplay(0, SynGlo_c::kMidiCCMode, text, sizeof text);
    // The MIDI CC Mode default of 1 displays as "receive+send", which fills the entry width of 12
    // exactly.
    EXPECT_EQ(std::string(text).substr(0, 12), "receive+send");
    // setString looks the text up in the list: "receive only" is entry 0.
    module.setString(0, SynGlo_c::kMidiCCMode, "receive only");
    EXPECT_EQ(module.getValue(0, SynGlo_c::kMidiCCMode), 0);
}

TEST(SynGloInsTest, ParametersInStoredOrder) {
    // With 128 as the first argument Program gets a maximum of 127; one stereo and no mono output
    // leave Output Selection the range 0..0 and the single entry "S01".
    SynGloIns_c module(128, 1, 0);
    ParaSet_c* shared = nullptr;
    // Three sets are requested and the shared set reports three.
    module.defineParameters(&shared, 3);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->getSetCount(), 3);
    EXPECT_EQ(shared->getModuleId(), 0x53594731);  // SYG1
    const int masterMin = -24 * 5 - 1;
    const Row rows[] = {
        {0, "Version", N, 200, 9900, 200, 2},
        {1, "Program", N, 0, 127, 0, 0},
        {2, "Unused", S, 0, 1, 1, 0},
        {3, "unused ", N, 0, 0, 0, 0},
        {4, "Mute", S, 0, 1, 0, 0},
        {5, "Solo", S, 0, 1, 0, 0},
        {6, "NotesOn", N, 0, 8, 0, 0},
        {7, "Choke", E, 0, 12, 0, 3},
        {8, "InsChIdx", C, 0, 16, 16, 0},
        {9, "", N, -99999999, 99999999, 0, 0},
        {10, "Edited", S, 0, 1, 0, 0},
        {11, "Legato", S, 0, 1, 0, 0},
        {12, "Pitch Bend Up Amount", N, 0, 24, 2, 0},
        {13, "Unused", T, 0, 0, 0, 0},
        {14, "Preset Load Path", T, 0, 0, 0, 0},
        {15, "Preset Save Path", T, 0, 0, 0, 0},
        {16, "Global Display", T, 0, 0, 0, 0},
        {17, "Trigger", K, 0, 127, 36, 0},
        {18, "Bank", N, 0, 127, 0, 0},
        {19, "Note Lo", K, 0, 127, 0, 0},
        {20, "Note Lo", K, 0, 127, 127, 0},
        {21, "Velo Lo", N, 1, 127, 1, 0},
        {22, "Velo Hi", N, 1, 127, 127, 0},
        {23, "Note Fade", N, -24, 24, 0, 0},
        {24, "Velo Fade", N, -127, 127, 0, 0},
        {25, "Pitch Bend Down Amount", E, -1, 24, -1, 4},
        {26, "Receive Mod Wheel", S, 0, 1, 1, 0},
        {27, "Receive Pitchwheel", S, 0, 1, 1, 0},
        {28, "Receive Aftertouch", S, 0, 1, 1, 0},
        {29, "Receive SustainPed", S, 0, 1, 1, 0},
        {30, "Master Vol", L, masterMin, 30, 0, 0},
        {31, "Output Selection", E, 0, 0, 0, 3},
        {32, "MIDI Mod Wheel", N, 0, 127, 0, 0},
    };
    expectRows(module, rows, static_cast<int>(std::size(rows)), SynGloIns_c::kCount);

    // Every set is a copy of set 0.
    EXPECT_EQ(module.getValue(2, SynGloIns_c::kChannel), 16);
    char text[64];
    module.getDisplay(0, SynGloIns_c::kOutputSelection, text, sizeof text);
    EXPECT_STREQ(text, "S01");
    module.getDisplay(1, SynGloIns_c::kPitchBendDown, text, sizeof text);
    EXPECT_EQ(std::string(text).substr(0, 4), "link");
    module.getDisplay(0, SynGloIns_c::kChannel, text, sizeof text);
    EXPECT_STREQ(text, "all");
    // The choke list accepts its alternative names.
    module.setString(0, SynGloIns_c::kChoke, "P  ");
    EXPECT_EQ(module.getValue(0, SynGloIns_c::kChoke), 2);
}

TEST(SynGloInsTest, OutputListNamesStereoThenMonoOutputs) {
    SynGloIns_c module(4, 2, 3);
    // Stereo and mono outputs are numbered separately: two stereo then three mono outputs give
    // five entries.
    EXPECT_STREQ(module.outputList(), "S01S02M01M02M03");
    ParaSet_c* shared = nullptr;
    module.defineParameters(&shared, 1);
    // Five entries give Output Selection the range 0..4, and a first argument of 4 gives Program a
    // maximum of 3.
    EXPECT_EQ(module.getParameter(0, SynGloIns_c::kOutputSelection)->getMax(), 4);
    EXPECT_EQ(module.getParameter(0, SynGloIns_c::kProgram)->getMax(), 3);
    // Value 3 is the fourth entry, "M02".
    module.setValue(0, SynGloIns_c::kOutputSelection, 3);
    char text[16];
    module.getDisplay(0, SynGloIns_c::kOutputSelection, text, sizeof text);
    EXPECT_STREQ(text, "M02");
}

// A channel setting of 16 accepts every channel, and 0..15 accept only that channel; note and
// velocity zones include both bounds.
struct ZoneCase {
    int channelSetting, noteLo, noteHi, veloLo, veloHi;
    int note, velocity, channel;
    bool accepted;
};

const ZoneCase kZoneCases[] = {
    {16, 0, 127, 1, 127, 60, 100, 0, true},    // all channels
    {16, 0, 127, 1, 127, 60, 100, 15, true},
    {0, 0, 127, 1, 127, 60, 100, 0, true},     // the first MIDI channel only
    {0, 0, 127, 1, 127, 60, 100, 1, false},
    {16, 0, 127, 1, 127, 0, 1, 3, true},       // every note on with velocity >= 1
    {16, 0, 127, 1, 127, 127, 127, 3, true},
    {16, 48, 72, 1, 127, 48, 100, 0, true},    // zone bounds are inclusive
    {16, 48, 72, 1, 127, 72, 100, 0, true},
    {16, 48, 72, 1, 127, 47, 100, 0, false},
    {16, 48, 72, 1, 127, 73, 100, 0, false},
    {16, 0, 127, 20, 90, 60, 19, 0, false},
    {16, 0, 127, 20, 90, 60, 20, 0, true},
    {16, 0, 127, 20, 90, 60, 90, 0, true},
    {16, 0, 127, 20, 90, 60, 91, 0, false},
};

class ZoneTest : public ::testing::TestWithParam<ZoneCase> {};

TEST_P(ZoneTest, AcceptsChannelKeyAndVelocityZone) {
    const ZoneCase& c = GetParam();
    // Two sets are defined so that set 1 can be changed while set 0 keeps its defaults: all
    // channels, notes 0..127 and velocities 1..127.
    SynGloIns_c module(128, 1, 0);
    ParaSet_c* shared = nullptr;
    module.defineParameters(&shared, 2);
    module.setValue(1, SynGloIns_c::kChannel, c.channelSetting);
    module.setValue(1, SynGloIns_c::kNoteLow, c.noteLo);
    module.setValue(1, SynGloIns_c::kNoteHigh, c.noteHi);
    module.setValue(1, SynGloIns_c::kVelocityLow, c.veloLo);
    module.setValue(1, SynGloIns_c::kVelocityHigh, c.veloHi);
    EXPECT_EQ(module.acceptsNote(1, c.note, c.velocity, c.channel), c.accepted);
    // Velocity is raised to at least 1 because the default velocity zone starts at 1.
    EXPECT_TRUE(module.acceptsNote(0, c.note, c.velocity < 1 ? 1 : c.velocity, c.channel));  // set 0 untouched
}

// Runs the zone test once for each row of kZoneCases.
INSTANTIATE_TEST_SUITE_P(Zones, ZoneTest, ::testing::ValuesIn(kZoneCases));

}  // namespace

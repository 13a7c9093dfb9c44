// The plug-in's entry point, its AEffect record and its dispatcher answers, seen from the host.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/plugin/ZelkaFixture.h"

namespace zelka_test {
namespace {

using EntryTest = ZelkaTest;

// A host whose audioMasterVersion answer is 0 gets no AEffect back, so the load reports
// NullEffect; the recorder shows the plug-in asked for the version at least once before refusing.
TEST_F(EntryTest, HostVersionZeroGetsNoRecord) {
    zelka.host().config().versionAnswer = 0;
    EXPECT_EQ(zelka.load(), LoadStatus::NullEffect);
    EXPECT_GE(zelka.host().recorder().count(vst::audioMasterVersion), 1);
}

// Reads the AEffect the entry point returned, without opening it, and checks each public field
// against fixed values.
TEST_F(EntryTest, RecordAsTheHostSeesIt) {
    if (!loadOrFail()) return;
    const vst::AEffect& e = *zelka.effect();
    struct Field {
        const char* name;
        long long actual;
        long long expected;
    };
    // Fields are widened to long long so that ints, flags and the ID compare in one table, and a
    // failure names the field.
    const Field fields[] = {
        {"numPrograms", e.numPrograms, 128},
        {"numParams", e.numParams, 68},
        {"numInputs", e.numInputs, 0},
        {"numOutputs", e.numOutputs, 2},
        {"flags", e.flags, 0x131},
        {"uniqueID", e.uniqueID, 0x4B725A66},
        {"version", e.version, 1},
        {"initialDelay", e.initialDelay, 0},
        {"resvd1", e.resvd1, 0},
        {"resvd2", e.resvd2, 0},
    };
    for (const Field& f : fields) EXPECT_EQ(f.actual, f.expected) << f.name;
    // The same unique ID as the table, written as its four characters.
    EXPECT_EQ(e.uniqueID, vst::fourCC('K', 'r', 'Z', 'f'));
    EXPECT_EQ(e.ioRatio, 1.0f);
    EXPECT_NE(e.processReplacing, nullptr);
    EXPECT_NE(e.setParameter, nullptr);
    EXPECT_NE(e.getParameter, nullptr);
    // The flags value in the table must not include double-precision processing, so a host only
    // calls the float processReplacing.
    EXPECT_EQ(e.flags & vst::effFlagsCanDoubleReplacing, 0);
}

// Each dispatcher opcode on an opened instance gives a fixed answer. effSetTotalSampleToProcess
// echoes its value (4321 in, 4321 out). effCanBeAutomated is tested at both ends of the parameter
// range, 0 and 67, since numParams is 68. Deprecated and unknown opcodes answer 0.
TEST_F(EntryTest, FixedDispatcherAnswers) {
    if (!loadOrFail()) return;
    zelka.plugin().open();
    struct Case {
        const char* name;
        vst::int32 opcode;
        vst::int32 index;
        vst::intptr value;
        vst::intptr expected;
    };
    const Case cases[] = {
        {"effGetVendorVersion", vst::effGetVendorVersion, 0, 0, 3120},
        {"effGetVstVersion", vst::effGetVstVersion, 0, 0, 2400},
        {"effGetPlugCategory", vst::effGetPlugCategory, 0, 0, vst::kPlugCategSynth},
        {"effIdentify", vst::effIdentify, 0, 0, vst::fourCC('N', 'v', 'E', 'f')},
        {"effGetNumProgramCategories", vst::effGetNumProgramCategories, 0, 0, 1},
        {"effGetCurrentMidiProgram", vst::effGetCurrentMidiProgram, 0, 0, -1},
        {"effGetNumMidiInputChannels", vst::effGetNumMidiInputChannels, 0, 0, 16},
        {"effGetNumMidiOutputChannels", vst::effGetNumMidiOutputChannels, 0, 0, 16},
        {"effSetTotalSampleToProcess", vst::effSetTotalSampleToProcess, 0, 4321, 4321},
        {"effConnectInput", vst::effConnectInput, 0, 1, 1},
        {"effConnectOutput", vst::effConnectOutput, 1, 1, 1},
        {"effCanBeAutomated 0", vst::effCanBeAutomated, 0, 0, 1},
        {"effCanBeAutomated 67", vst::effCanBeAutomated, 67, 0, 1},
        {"effSetBlockSizeAndSampleRate", vst::effSetBlockSizeAndSampleRate, 0, 512, 1},
        {"effIdle", vst::effIdle, 0, 0, 1},
        {"effGetVu", vst::effGetVu, 0, 0, 0},
        {"effString2Parameter", vst::effString2Parameter, 0, 0, 0},
        {"effGetInputProperties", vst::effGetInputProperties, 0, 0, 0},
        {"effSetBypass", vst::effSetBypass, 0, 1, 0},
        {"effGetTailSize", vst::effGetTailSize, 0, 0, 0},
        {"effKeysRequired", vst::effKeysRequired, 0, 0, 0},
        {"effStartProcess", vst::effStartProcess, 0, 0, 0},
        {"effBeginSetProgram", vst::effBeginSetProgram, 0, 0, 0},
        {"deprecated effEditDraw", vst::effEditDraw, 0, 0, 0},
        {"unknown 80", 80, 0, 0, 0},
        {"unknown 9999", 9999, 0, 0, 0},
    };
    // Every case gets this zeroed struct as ptr, so an opcode that writes a result, such as
    // effGetInputProperties, writes into real memory of a suitable size.
    vst::VstPinProperties scratch{};  // for the opcodes that may write through ptr
    for (const Case& c : cases) {
        // Only effSetBlockSizeAndSampleRate passes a rate. Every other opcode gets 0.0f in the
        // float argument.
        const float rate = c.opcode == vst::effSetBlockSizeAndSampleRate ? 44100.0f : 0.0f;
        EXPECT_EQ(zelka.plugin().dispatch(c.opcode, c.index, c.value, &scratch, rate), c.expected) << c.name;
    }
}

// The answer to effProcessEvents is 1 whether the list is empty or holds a note-on.
TEST_F(EntryTest, ProcessEventsAnswersOneForAnyList) {
    if (!loadOrFail()) return;
    zelka.start();
    EXPECT_EQ(zelka.plugin().sendMidi(), 1);  // empty list, as Ardour sends every cycle
    zelka.plugin().midi().noteOn(0, 0, 60, 100);
    EXPECT_EQ(zelka.plugin().sendMidi(), 1);
}

// effGetSpeakerArrangement takes the address of the input pointer in value and the output
// pointer's address in ptr. Both start pointing at a local int, so the test can see that the
// plug-in set both to null, and it answers 0.
TEST_F(EntryTest, SpeakerArrangementPointersAreCleared) {
    if (!loadOrFail()) return;
    zelka.plugin().open();
    int dummy = 0;
    void* input = &dummy;
    void* output = &dummy;
    EXPECT_EQ(zelka.plugin().dispatch(vst::effGetSpeakerArrangement, 0, reinterpret_cast<vst::intptr>(&input), &output), 0);
    EXPECT_EQ(input, nullptr);
    EXPECT_EQ(output, nullptr);
}

// Each identity query must answer 1, give the expected text and write no more bytes than the
// buffer it was given; a failure prints the byte count.
TEST_F(EntryTest, IdentityStringsFitTheStandardSizes) {
    if (!loadOrFail()) return;
    zelka.plugin().open();
    struct Case {
        const char* name;
        StringReply_c reply;
        const char* expected;
    };
    const Case cases[] = {
        {"effect name", zelka.plugin().effectName(), "Zelka Free"},
        {"vendor", zelka.plugin().vendorString(), "Morvane"},
        {"product", zelka.plugin().productString(), "Zelka Free"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.reply.result, 1) << c.name;
        EXPECT_EQ(c.reply.text, c.expected) << c.name;
        EXPECT_FALSE(c.reply.overran()) << c.name << " wrote " << c.reply.written << " bytes";
    }
}

// Each accepted string is tried as given, with an "s" appended and with its last character
// removed. Only the exact string answers 1, so a prefix or a longer string is refused with -1.
TEST_F(EntryTest, CanDoMatchesWholeStringsOnly) {
    if (!loadOrFail()) return;
    zelka.plugin().open();
    const char* accepted[] = {"receiveVstEvents", "receiveVstMidiEvent", "sendVstEvents", "sendVstMidiEvent",
                              "midiProgramNames"};
    for (const char* text : accepted) {
        const std::string s = text;
        EXPECT_EQ(zelka.plugin().canDo(s.c_str()), 1) << s;
        EXPECT_EQ(zelka.plugin().canDo((s + "s").c_str()), -1) << s << "s";
        EXPECT_EQ(zelka.plugin().canDo(s.substr(0, s.size() - 1).c_str()), -1) << s << " minus its last character";
    }
    // The refused list also shows that an empty string gives -1 and that matching is
    // case-sensitive: the upper-case form of an accepted string is refused.
    const char* refused[] = {"offline", "", "bypass", "receiveVstTimeInfo", "RECEIVEVSTEVENTS", "1in2out"};
    for (const char* text : refused) EXPECT_EQ(zelka.plugin().canDo(text), -1) << '"' << text << '"';
}

// Output pins 0 and 1 give the same reply: the label "Zelka " with its trailing space, and the
// flags active and stereo together.
TEST_F(EntryTest, BothOutputPinsAreTheStereoPair) {
    if (!loadOrFail()) return;
    zelka.plugin().open();
    for (int pin : {0, 1}) {
        vst::VstPinProperties properties{};
        EXPECT_EQ(zelka.plugin().outputProperties(pin, properties), 1) << pin;
        EXPECT_STREQ(properties.label, "Zelka ") << pin;
        EXPECT_EQ(properties.flags, vst::kVstPinIsActive | vst::kVstPinIsStereo) << pin;
    }
}

// The buffer is filled with 'Q' before the call. effGetProgramName sent before effOpen answers 0
// and changes none of the 64 bytes; the first changed byte stops the test.
TEST_F(EntryTest, ProgramNameBeforeOpenLeavesTheBufferAlone) {
    if (!loadOrFail()) return;
    char text[64];
    std::memset(text, 'Q', sizeof(text));
    EXPECT_EQ(zelka.plugin().dispatch(vst::effGetProgramName, 0, 0, text), 0);
    for (char c : text) ASSERT_EQ(c, 'Q');
}

// Names are answered for indices beyond numParams too. Index 67 is "-", 80 is "hidden" and 200 is
// "reserved", so a host that probes past the range still gets text.
TEST_F(EntryTest, ParameterNamesAcrossTheIndexSpace) {
    if (!loadOrFail()) return;
    zelka.plugin().open();
    struct Case {
        int index;
        const char* name;
    };
    const Case cases[] = {{0, "Osc 1 Wave 1"}, {14, "Filter FM-Depth"}, {66, "Chorus Rate"},
                          {67, "-"},           {80, "hidden"},          {200, "reserved"}};
    for (const Case& c : cases) EXPECT_EQ(zelka.plugin().paramName(c.index).text, c.name) << c.index;
}

// Name, label and display text for every parameter are read with the extended size. All overruns
// and empty names are collected into one string, so a single failure lists every index that broke
// the rule.
TEST_F(EntryTest, ParameterStringsFitTheExtendedSize) {
    if (!loadOrFail()) return;
    zelka.start();
    std::string problems;
    for (int i = 0; i < zelka.effect()->numParams; ++i) {
        const StringReply_c replies[] = {zelka.plugin().paramName(i, vst::kParamStringSizeExt),
                                         zelka.plugin().paramLabel(i, vst::kParamStringSizeExt),
                                         zelka.plugin().paramDisplay(i, vst::kParamStringSizeExt)};
        for (const StringReply_c& r : replies) {
            if (r.overran()) problems += " " + std::to_string(i) + " wrote " + std::to_string(r.written) + " bytes;";
        }
        if (replies[0].text.empty()) problems += " " + std::to_string(i) + " has no name;";
    }
    EXPECT_EQ(problems, "");
}

// Programs 0 to 127 each answer 1 with a non-empty name. Indices outside the 128 programs (128,
// -1, 100000) answer 0, and so does a null buffer.
TEST_F(EntryTest, ProgramNamesByIndex) {
    if (!loadOrFail()) return;
    zelka.plugin().open();
    for (int program : {0, 1, 64, 127}) {
        const StringReply_c reply = zelka.plugin().programNameIndexed(program);
        EXPECT_EQ(reply.result, 1) << program;
        EXPECT_FALSE(reply.text.empty()) << program;
    }
    for (int program : {128, -1, 100000}) EXPECT_EQ(zelka.plugin().programNameIndexed(program).result, 0) << program;
    EXPECT_EQ(zelka.plugin().dispatch(vst::effGetProgramNameIndexed, 0, 0, nullptr), 0);
}

}  // namespace
}  // namespace zelka_test

namespace zelka_test {
namespace {

// The short-lived instances Ardour makes: the scanner pass and the preset-list pass (no sample rate,
// no block size), then a normal instance that changes its block size the way Ardour does.
TEST(HostSequences, ArdourScanPresetListAndBlockSizeChange) {
    {
        // The first short-lived instance only opens, reads its identity and canDo answers, then
        // suspends and unloads, with no rate or block size ever set.
        ZelkaInstance_c scan;
        ASSERT_EQ(scan.load(), LoadStatus::Ok) << scan.plugin().error();
        LoadedPlugin_c& p = scan.plugin();
        p.open();
        EXPECT_EQ(p.vstVersion(), 2400);
        EXPECT_EQ(p.effectName().text, "Zelka Free");
        EXPECT_EQ(p.vendorString().text, "Morvane");
        EXPECT_EQ(p.category(), vst::kPlugCategSynth);
        EXPECT_EQ(p.canDo("receiveVstEvents"), 1);
        // The plural form is refused, while the singular "receiveVstMidiEvent" is accepted in the
        // CanDo test.
        EXPECT_EQ(p.canDo("receiveVstMidiEvents"), -1);
        p.suspend();
        p.unload();
    }
    {
        ZelkaInstance_c presets;
        ASSERT_EQ(presets.load(), LoadStatus::Ok) << presets.plugin().error();
        LoadedPlugin_c& p = presets.plugin();
        p.open();
        p.vstVersion();
        int named = 0;
        // Counts the indices whose name query answers 1; all 128 programs must have a name.
        for (int program = 0; program < 128; ++program) named += p.programNameIndexed(program).result == 1 ? 1 : 0;
        EXPECT_EQ(named, 128);
        p.suspend();
        p.unload();
    }
    ZelkaInstance_c zelka;
    ASSERT_EQ(zelka.load(), LoadStatus::Ok) << zelka.plugin().error();
    // The normal instance starts at 48000 Hz with 1024-frame blocks and renders one block. The
    // block size then drops to 64 between suspend and resume.
    zelka.start(48000.0f, 1024);
    LoadedPlugin_c& p = zelka.plugin();
    EXPECT_TRUE(p.processReplacing(1024));
    p.suspend();
    p.setBlockSize(64);
    p.resume();
    // Four 64-frame blocks follow the change, each after an empty MIDI list, as in the sequence
    // above; each must render.
    for (int block = 0; block < 4; ++block) {
        p.sendMidi();
        EXPECT_TRUE(p.processReplacing(64));
    }
    // Only frames 0 to 64 of channel 0 are checked, the size of the blocks after the change.
    EXPECT_EQ(firstNonPattern(p.outputs().channel(0), 0, 64), -1);
}

}  // namespace
}  // namespace zelka_test

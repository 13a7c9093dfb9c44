// The benchmark of our host: the block size, sample rate and program it is given reach the plug-in
// (a fake plug-in that, like our synth, applies a program change on its idle side records them), and
// `zelka-host bench` reads its options and renders on the program asked for. No timing is checked.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/plugin/ToolRun.h"
#include "tools/host/InstrumentBench.h"
#include "tools/host/LoadedPlugin.h"
#include "tools/host/VstHost.h"

namespace {

// An instrument with 8 programs whose output level is (program + 1) / 10 while any note sounds.
// effSetProgram is applied on the third idle call after it; the idle calls before the first block
// are counted.
struct BenchRecorder {
    // The AEffect handed to the host; benchEntry returns its address, so it lives inside the
    // global recorder and stays valid for as long as the host holds it.
    vst::AEffect effect{};
    // When false, effSetProgram is still stored as pending but never applied, so effGetProgram
    // keeps reporting the old program; the second test uses this to make the bench give up.
    bool appliesPrograms = true;
    int program = 0;
    // -1 means no program change is waiting to be applied.
    int pending = -1;
    // Counts idle calls since the last effSetProgram and only advances while a change is pending;
    // each new effSetProgram restarts it from 0.
    int idlesSincePending = 0;
    int idlesBeforeFirstBlock = 0;
    // Stays -1 until processReplacing is first called, then holds the program that was current for
    // that first block.
    int programAtFirstBlock = -1;
    float sampleRate = 0.0f;
    int blockSize = 0;
    int notesOn = 0;
    // The frame count of each processReplacing call, in order; while it is empty no block has run
    // yet, which the idle counter and programAtFirstBlock both test.
    std::vector<int> blocks;
};

// The dispatcher and process callbacks ignore their AEffect argument and reach the state through
// this global, so only one fake plug-in can be attached at a time; benchEntry resets it on every
// attach.
BenchRecorder gBench;

vst::intptr benchDispatcher(vst::AEffect*, vst::int32 opcode, vst::int32, vst::intptr value, void* ptr, float opt) {
    BenchRecorder& self = gBench;
    switch (opcode) {
        case vst::effSetSampleRate: self.sampleRate = opt; return 0;
        case vst::effSetBlockSize: self.blockSize = static_cast<int>(value); return 0;
        case vst::effSetProgram: self.pending = static_cast<int>(value); self.idlesSincePending = 0; return 0;
        case vst::effGetProgram: return self.program;
        case vst::effIdle:
            // Counted whether or not a change is pending, so the test can check that the host
            // idled at least three times before timing began.
            if (self.blocks.empty()) ++self.idlesBeforeFirstBlock;
            // The short-circuit means the counter only moves while a change is pending and
            // programs apply: after effSetProgram(5) the idles count 1, 2, 3 and the third one
            // switches program to 5.
            if (self.pending >= 0 && self.appliesPrograms && ++self.idlesSincePending == 3) {
                self.program = self.pending;
                self.pending = -1;
            }
            return 1;
        case vst::effProcessEvents: {
            const auto* list = static_cast<const vst::VstEvents*>(ptr);
            for (int i = 0; i < list->numEvents; ++i) {
                const auto* e = reinterpret_cast<const vst::VstMidiEvent*>(list->events[i]);
                // Masks off the channel nibble; the cast to unsigned char keeps a status byte with
                // its top bit set from sign-extending before the mask.
                const int status = static_cast<unsigned char>(e->midiData[0]) & 0xF0;
                // A note-on with velocity 0 is counted as a note-off, as in MIDI running-status
                // practice, so on and off pairs balance.
                if (status == 0x90 && e->midiData[2] != 0) ++self.notesOn;
                if (status == 0x80 || (status == 0x90 && e->midiData[2] == 0)) --self.notesOn;
            }
            return 1;
        }
        default: return 0;
    }
}

void benchProcess(vst::AEffect*, float**, float** outputs, vst::int32 frames) {
    BenchRecorder& self = gBench;
    // Recorded before the push, so this runs on the first block only.
    if (self.blocks.empty()) self.programAtFirstBlock = self.program;
    self.blocks.push_back(frames);
    // The output is a flat level that depends only on the program, e.g. program 5 gives 0.6 while
    // any note sounds and 0 otherwise, which makes the bench's peak predictable.
    const float level = self.notesOn > 0 ? static_cast<float>(self.program + 1) / 10.0f : 0.0f;
    for (int c = 0; c < 2; ++c) {
        for (int i = 0; i < frames; ++i) outputs[c][i] = level;
    }
}

vst::AEffect* benchEntry(vst::HostCallback) {
    // Resets every field, including appliesPrograms back to true, so a test that wants programs
    // ignored must change it after attach.
    gBench = BenchRecorder{};
    gBench.effect.magic = vst::kEffectMagic;
    gBench.effect.dispatcher = &benchDispatcher;
    gBench.effect.processReplacing = &benchProcess;
    gBench.effect.numOutputs = 2;
    gBench.effect.numPrograms = 8;
    gBench.effect.flags = vst::effFlagsCanReplacing | vst::effFlagsIsSynth;
    return &gBench.effect;
}

TEST(InstrumentBench, RunsInTheGivenBlocksAndRateOnTheProgramAskedFor) {
    struct Case {
        int program;
        int blockSize;
        double rate;
    };
    // Program -1 means no program is asked for, and the plug-in stays on program 0; block sizes 1
    // and 8192 are the ends of the range that the tool accepts.
    const Case cases[] = {{-1, 512, 44100.0}, {5, 100, 48000.0}, {2, 1, 8000.0}, {7, 8192, 96000.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        VstHost_c host;
        LoadedPlugin_c plugin(host);
        ASSERT_EQ(plugin.attach(&benchEntry), LoadStatus::Ok);
        BenchSettings_c settings;
        settings.seconds = 0.25;
        settings.voices = 3;
        settings.blockSize = c.blockSize;
        settings.sampleRate = c.rate;
        settings.program = c.program;
        BenchResult_c result;
        std::string error;
        ASSERT_TRUE(InstrumentBench_c::run(plugin, settings, result, error)) << error;

        EXPECT_EQ(gBench.sampleRate, static_cast<float>(c.rate));
        EXPECT_EQ(gBench.blockSize, c.blockSize);
        // Rounds seconds times rate to whole frames: 0.25 × 48000 = 12000, 0.25 × 8000 = 2000, and
        // 0.25 × 44100 + 0.5 = 11025.5, which truncates to 11025.
        const long long total = static_cast<long long>(0.25 * c.rate + 0.5);
        EXPECT_EQ(result.frames, total);
        ASSERT_FALSE(gBench.blocks.empty());
        long long sum = 0;
        // Every block but the last must be exactly the block size, and the last may be shorter:
        // 24000 frames at 8192 give two full blocks and one of 7616.
        for (std::size_t b = 0; b < gBench.blocks.size(); ++b) {
            sum += gBench.blocks[b];
            if (b + 1 < gBench.blocks.size()) {
                ASSERT_EQ(gBench.blocks[b], c.blockSize) << "block " << b;
            }
        }
        EXPECT_EQ(sum, total);
        EXPECT_LE(gBench.blocks.back(), c.blockSize);
        // The plug-in was idled before the first block, and the program change had taken effect.
        EXPECT_GE(gBench.idlesBeforeFirstBlock, 3);
        const int program = c.program >= 0 ? c.program : 0;
        EXPECT_EQ(gBench.programAtFirstBlock, program);
        EXPECT_EQ(result.program, program);
        // The bench's peak must equal the fake's flat level, e.g. 0.8 for program 7, which only
        // holds if notes were sounding during the render.
        EXPECT_FLOAT_EQ(static_cast<float>(result.peak), static_cast<float>(program + 1) / 10.0f);
        EXPECT_GE(result.processSeconds, 0.0);
        EXPECT_GE(result.wallSeconds, 0.0);
    }
}

TEST(InstrumentBench, AProgramThatNeverTakesEffectStopsTheBenchBeforeTiming) {
    VstHost_c host;
    LoadedPlugin_c plugin(host);
    ASSERT_EQ(plugin.attach(&benchEntry), LoadStatus::Ok);
    // Set after attach, because attach calls benchEntry, which resets the recorder and would
    // restore true.
    gBench.appliesPrograms = false;
    BenchSettings_c settings;
    settings.seconds = 0.25;
    settings.program = 4;
    BenchResult_c result;
    std::string error;
    EXPECT_FALSE(InstrumentBench_c::run(plugin, settings, result, error));
    EXPECT_NE(error.find("does not report program 4"), std::string::npos) << error;
    // An empty block list shows the bench stopped while waiting for the program, before any
    // processReplacing call.
    EXPECT_TRUE(gBench.blocks.empty()) << "nothing was timed";

    // A program the plug-in does not have is refused before anything is called.
    settings.program = 8;
    // With numPrograms 8 the valid programs are 0 to 7, so 8 is refused from the count alone.
    EXPECT_FALSE(InstrumentBench_c::run(plugin, settings, result, error));
    EXPECT_NE(error.find("no program 8 (the plug-in has 8)"), std::string::npos) << error;
}

// --- zelka-host bench ----------------------------------------------------------------------------

std::string valueAfter(const std::string& output, const std::string& key) {
    // Searches for the key after a newline, so a key only matches at the start of a line, never on
    // the first line of output; returns an empty string when the key is absent.
    const std::size_t at = output.find("\n" + key);
    if (at == std::string::npos) return "";
    // Skips the padding spaces after the key and returns the rest of that line, up to the next
    // newline.
    const std::size_t begin = output.find_first_not_of(' ', at + 1 + key.size());
    return output.substr(begin, output.find('\n', begin) - begin);
}

TEST(BenchTool, OptionsAreCheckedWithAMessage) {
    // The plug-in path is put in single quotes so that spaces in it survive the tool's command
    // line.
    const std::string bench = std::string("bench '") + ZELKA_PLUGIN_PATH + "' --seconds 0.2";
    struct Case {
        std::string options;
        const char* message;
    };
    const Case cases[] = {
        {" --block 0", "--block 0: expected a number from 1 to 8192"},
        {" --block 9000", "--block 9000: expected a number from 1 to 8192"},
        {" --block 1.5", "--block 1.5: expected a number from 1 to 8192 (a whole number)"},
        {" --block", "--block needs a value"},
        {" --rate 4000", "--rate 4000: expected a number from 8000 to 384000"},
        {" --rate fast", "--rate fast: expected a number"},
        {" --rate 44100.5", "--rate 44100.5: expected a number from 8000 to 384000 (a whole number)"},
        {" --program -1", "--program -1: expected a number from 0"},
        {" --program two", "--program two: expected a number from 0"},
        {" --program 128", "--program 128: the plug-in has 128 programs (0..127)"},
        {" --programme 1", "unknown option or extra argument \"--programme\""},
    };
    for (const Case& c : cases) {
        const ToolRun run = runTool(bench + c.options);
        // Each bad option must fail with exit code 1, print its message, and never reach the
        // timing report, which is shown by the absence of "real time:".
        EXPECT_EQ(run.exitCode, 1) << c.options << "\n" << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.options << "\n" << run.output;
        EXPECT_EQ(run.output.find("real time:"), std::string::npos) << c.options;
    }
}

TEST(BenchTool, TheProgramBlockAndRateAreTheOnesAskedFor) {
    const std::string bench = std::string("bench '") + ZELKA_PLUGIN_PATH + "' --seconds 0.5 --voices 4";
    const ToolRun first = runTool(bench + " --program 0 --block 64 --rate 48000");
    // Program 8 is valid for the real plug-in, which reports 128 programs in the option test
    // above, and is expected to sound different from program 0.
    const ToolRun other = runTool(bench + " --program 8 --block 64 --rate 48000");
    // With no options the tool must fall back to 512-sample blocks at 44100 Hz and keep the
    // program it started on.
    const ToolRun plain = runTool(bench);
    for (const ToolRun* run : {&first, &other, &plain}) {
        ASSERT_EQ(run->exitCode, 0) << run->output;
        for (const char* key : {"program:", "load:", "processing time:", "wall time:", "real time:", "per voice-sample:",
                                "peak:"}) {
            EXPECT_NE(valueAfter(run->output, key), "") << key << "\n" << run->output;
        }
    }
    // rfind with start position 0 only matches at the beginning, so this checks that the value
    // starts with the number and an opening quote.
    EXPECT_EQ(valueAfter(first.output, "program:").rfind("0 \"", 0), 0u) << first.output;
    EXPECT_NE(valueAfter(first.output, "program:").find("(selected)"), std::string::npos) << first.output;
    EXPECT_EQ(valueAfter(other.output, "program:").rfind("8 \"", 0), 0u) << other.output;
    EXPECT_NE(valueAfter(plain.output, "program:").find("(as started)"), std::string::npos) << plain.output;
    EXPECT_NE(first.output.find("4-note chord struck every 2 s, 0.5 s of audio, 64-sample blocks at 48000 Hz"),
              std::string::npos)
        << first.output;
    EXPECT_NE(plain.output.find("512-sample blocks at 44100 Hz"), std::string::npos) << plain.output;
    EXPECT_NE(first.output.find("(thread CPU time inside processReplacing)"), std::string::npos) << first.output;

    // Two programs sound different: the rendered peak is not the same.
    const double peakFirst = std::atof(valueAfter(first.output, "peak:").c_str());
    const double peakOther = std::atof(valueAfter(other.output, "peak:").c_str());
    EXPECT_GT(peakFirst, 1e-3);
    EXPECT_GT(peakOther, 1e-3);
    // Compares the printed text of the two peaks, so they must differ in the digits shown.
    EXPECT_NE(valueAfter(first.output, "peak:"), valueAfter(other.output, "peak:"));
}

}  // namespace

// Rendering a MIDI file: where each event lands (a fake plug-in that records deltaFrames and the time
// the host reports), and the render and bench commands of zelka-host on bad input and on Zelka.
#include <gtest/gtest.h>

#include "tests/plugin/ToolRun.h"

#include <sndfile.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/plugin/MidiFileBuilder.h"
#include "tools/host/LoadedPlugin.h"
#include "tools/host/MidiFile.h"
#include "tools/host/MidiRenderer.h"
#include "tools/host/VstHost.h"

namespace {

using zelka_test::Bytes;
using zelka_test::midiFile;
using zelka_test::TrackBuilder;

// A plug-in that records the host's calls, the events of each block and the time it is told.
struct RecordingPlugin {
    // One entry per processReplacing call, in call order; time is a copy of what the host answered
    // to audioMasterGetTime, and hadTime stays false when that answer was 0.
    struct Block {
        int frames = 0;
        vst::VstTimeInfo time{};
        bool hadTime = false;
    };
    // One entry per MIDI event handed over through effProcessEvents. status goes through unsigned
    // char so that a note-on reads 0x90 and not a negative number. data1 is the note or controller
    // number.
    struct Received {
        int block = 0;  // the block the event was handed over for
        int deltaFrames = 0;
        int status = 0;
        int data1 = 0;
    };
    vst::AEffect effect{};
    // Kept by recorderEntry so that recorderProcess can ask the host for its time.
    vst::HostCallback host = nullptr;
    // The setup calls as text, in the order they came; the first render test compares the whole
    // list.
    std::vector<std::string> calls;
    std::vector<Block> blocks;
    std::vector<Received> events;
};

// Every callback reaches its state through this one global. recorderEntry resets it, so only the
// latest attach is recorded, and the tests read it after the render returns.
RecordingPlugin gRecorder;

// Logs the setup opcodes as text so that a test can compare their sequence. The sample rate is
// truncated to a whole number, so 44100.0 gives "rate 44100". Any other opcode is ignored and
// answered with 0.
vst::intptr recorderDispatcher(vst::AEffect*, vst::int32 opcode, vst::int32, vst::intptr value, void* ptr, float opt) {
    RecordingPlugin& self = gRecorder;
    switch (opcode) {
        case vst::effOpen: self.calls.push_back("open"); break;
        case vst::effSetSampleRate: self.calls.push_back("rate " + std::to_string(static_cast<int>(opt))); break;
        case vst::effSetBlockSize: self.calls.push_back("block " + std::to_string(value)); break;
        case vst::effMainsChanged: self.calls.push_back(value != 0 ? "resume" : "suspend"); break;
        case vst::effProcessEvents: {
            const auto* list = static_cast<const vst::VstEvents*>(ptr);
            for (int i = 0; i < list->numEvents; ++i) {
                const auto* e = reinterpret_cast<const vst::VstMidiEvent*>(list->events[i]);
                // Events are handed over before the process call of their block. The number of
                // blocks recorded so far is therefore the index of the block they belong to:
                // events for the first block get 0.
                self.events.push_back({static_cast<int>(self.blocks.size()), e->deltaFrames,
                                       static_cast<unsigned char>(e->midiData[0]), e->midiData[1]});
            }
            return 1;
        }
        default: break;
    }
    return 0;
}

// Logs each parameter change with two decimals, so index 3 set to 0.25 gives "set 3=0.25", the
// form the expected call order uses.
void recorderSetParameter(vst::AEffect*, vst::int32 index, float value) {
    char text[48];
    std::snprintf(text, sizeof(text), "set %d=%.2f", index, value);
    gRecorder.calls.push_back(text);
}

void recorderProcess(vst::AEffect* e, float**, float** outputs, vst::int32 frames) {
    RecordingPlugin& self = gRecorder;
    // Consecutive blocks share one "process" entry, so the call log has the same length however
    // many blocks the render takes.
    if (self.calls.empty() || self.calls.back() != "process") self.calls.push_back("process");
    RecordingPlugin::Block block;
    block.frames = frames;
    // The answer is a pointer to the host's VstTimeInfo carried in an intptr, or 0 when there is
    // no time to give. The flags ask for musical position, tempo and bar start.
    const vst::intptr answer =
        self.host(e, vst::audioMasterGetTime, 0, vst::kVstPpqPosValid | vst::kVstTempoValid | vst::kVstBarsValid, nullptr, 0);
    if (answer != 0) {
        // Copied at once so each block keeps the values it was told.
        block.time = *reinterpret_cast<const vst::VstTimeInfo*>(answer);
        block.hadTime = true;
    }
    self.blocks.push_back(block);
    // Silence on both outputs, the two announced in numOutputs.
    for (int c = 0; c < 2; ++c) {
        for (int i = 0; i < frames; ++i) outputs[c][i] = 0.0f;
    }
}

// Entry function handed to LoadedPlugin_c::attach in place of a loaded file. It starts a fresh
// record, keeps the host callback, and announces two outputs, four parameters and a synth that
// supports processReplacing.
vst::AEffect* recorderEntry(vst::HostCallback host) {
    gRecorder = RecordingPlugin{};
    gRecorder.host = host;
    gRecorder.effect.magic = vst::kEffectMagic;
    gRecorder.effect.dispatcher = &recorderDispatcher;
    gRecorder.effect.setParameter = &recorderSetParameter;
    gRecorder.effect.processReplacing = &recorderProcess;
    gRecorder.effect.numOutputs = 2;
    // Four parameters, so index 3 in the settings below is the last valid one.
    gRecorder.effect.numParams = 4;
    gRecorder.effect.flags = vst::effFlagsCanReplacing | vst::effFlagsIsSynth;
    return &gRecorder.effect;
}

// Renders `bytes` through the recording plug-in.
struct RenderRun {
    bool ok = false;
    RenderReport_c report;
    std::string error;
};

// Parses the bytes, attaches the recording plug-in through a fresh host, and renders. A parse or
// attach failure returns early with ok false and the reason, before any block is processed.
RenderRun renderThroughRecorder(const Bytes& bytes, const RenderSettings_c& settings) {
    RenderRun run;
    MidiFile_c song;
    if (!song.parse(bytes.data(), bytes.size())) {
        run.error = song.error();
        return run;
    }
    VstHost_c host;
    LoadedPlugin_c plugin(host);
    if (plugin.attach(&recorderEntry) != LoadStatus::Ok) {
        run.error = plugin.error();
        return run;
    }
    MidiRenderer_c renderer(plugin);
    run.ok = renderer.render(song, settings, {});
    run.report = renderer.report();
    run.error = renderer.error();
    return run;
}

// Absolute start sample of each recorded block.
std::vector<long long> blockStarts() {
    // A running sum of block lengths: blocks of 100, 100 and 92 frames start at 0, 100 and 200.
    std::vector<long long> starts;
    long long position = 0;
    for (const auto& block : gRecorder.blocks) {
        starts.push_back(position);
        position += block.frames;
    }
    return starts;
}

// The first track carries a 3/4 time signature meta event and two tempos. The second track has
// notes 60 to 64 with deltas 0, 1, 479, 480 and 480, which put them at ticks 0, 1, 480, 960 and
// 1440.
TEST(Render, EventsLandOnTheirSampleAndTheClockFollowsTheTempoMap) {
    // 480 ticks per quarter, 3/4; 120 bpm, then 60 bpm from tick 960 (one second in).
    const Bytes song = midiFile(
        1, 480,
        {TrackBuilder().event(0, {0xFF, 0x58, 0x04, 3, 2, 24, 8}).tempo(0, 500000).tempo(960, 1000000).end().body,
         TrackBuilder()
             .event(0, {0x90, 60, 100})
             .event(1, {0x90, 61, 100})
             .event(479, {0x90, 62, 100})
             .event(480, {0x90, 63, 100})
             .event(480, {0x90, 64, 100})
             .end(480)
             .body});
    RenderSettings_c settings;
    // Blocks of at most 100 frames, a tail of 22050 samples, and parameter 3 set to 0.25 before
    // rendering.
    settings.blockSize = 100;
    settings.tailSeconds = 0.5;
    settings.parameters = {{3, 0.25f}};
    const RenderRun run = renderThroughRecorder(song, settings);
    ASSERT_TRUE(run.ok) << run.error;

    // Tick 1 is 1/960 s = 45.94 samples; 480 ticks are half a second at 120 bpm, a second at 60 bpm.
    const long long expected[] = {0, 46, 22050, 44100, 88200};
    const std::vector<long long> starts = blockStarts();
    // Every event arrives exactly once and in file order, so event i is note 60 + i.
    ASSERT_EQ(gRecorder.events.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const auto& e = gRecorder.events[i];
        ASSERT_LT(e.block, static_cast<int>(starts.size()));
        EXPECT_EQ(e.data1, 60 + static_cast<int>(i));
        EXPECT_GE(e.deltaFrames, 0);
        // The event lies inside the block it was handed over for: tick 1 at sample 46 is in block
        // 0 with deltaFrames 46.
        EXPECT_LT(e.deltaFrames, gRecorder.blocks[e.block].frames) << "event " << i;
        // Tick 1 rounds 45.94 up to 46. Tick 1440 is one second at 120 bpm plus 480 ticks at 60
        // bpm, two seconds in all, hence 88200.
        EXPECT_EQ(starts[e.block] + e.deltaFrames, expected[i]) << "event " << i;
    }
    // The song ends at tick 1920 (132300 samples); the tail adds half a second.
    EXPECT_EQ(run.report.frames, 132300 + 22050);
    // The blocks together cover exactly the reported length, tail included, and nothing is
    // processed past it.
    EXPECT_EQ(starts.back() + gRecorder.blocks.back().frames, run.report.frames);

    for (std::size_t b = 0; b < gRecorder.blocks.size(); ++b) {
        const auto& block = gRecorder.blocks[b];
        ASSERT_TRUE(block.hadTime);
        // Blocks may be shorter than the block size but never longer.
        ASSERT_LE(block.frames, 100);
        const double start = static_cast<double>(starts[b]);
        // Quarters from the start: 2 per second before the tempo change at 44100 samples, 1 per
        // second after it. A block starting at 66150 is at 2 + 0.5 = 2.5 quarters.
        const double ppq = start < 44100 ? start / 44100 * 2 : 2 + (start - 44100) / 44100;
        EXPECT_DOUBLE_EQ(block.time.samplePos, start) << "block " << b;
        EXPECT_NEAR(block.time.ppqPos, ppq, 1e-9) << "block " << b;
        EXPECT_DOUBLE_EQ(block.time.tempo, start < 44100 ? 120.0 : 60.0) << "block " << b;
        // Bars are three quarters long, so the bar start is the largest multiple of 3 not above
        // ppq: 2.5 gives 0 and 3.5 gives 3. The 1e-9 keeps a ppq computed a hair below 3 from
        // falling back a bar.
        EXPECT_NEAR(block.time.barStartPos, std::floor(ppq / 3 + 1e-9) * 3, 1e-9) << "block " << b;
        EXPECT_EQ(block.time.timeSigNumerator, 3);
        EXPECT_EQ(block.time.timeSigDenominator, 4);
        EXPECT_NE(block.time.flags & vst::kVstTransportPlaying, 0);
    }

    // The usual host order; the parameter is set before the first block; suspended at the end.
    const std::vector<std::string> order = {"open", "rate 44100", "block 100", "resume", "set 3=0.25", "process", "suspend"};
    // The whole log must match. An extra setup call, a second resume or a parameter set between
    // blocks would each break the order.
    EXPECT_EQ(gRecorder.calls, order);
}

// The first block is 92 frames in both cases, because the note at tick 2 (sample 92) cannot join a
// full list. With 1030 controller events, the six that did not fit are counted late and delivered
// at the start of the next block, which begins at sample 92.
TEST(Render, AFullEventListEndsTheBlockEarly) {
    struct Case {
        int atFirstTick;   // events at tick 1 (sample 46)
        int blockFrames;   // frames of the first block
        int lateEvents;
    };
    // The host's list holds 1024 events. One more at a later sample ends the block there; more at one
    // sample than the list holds wait for the next block, which starts at the next later event.
    const Case cases[] = {{1024, 92, 0}, {1030, 92, 6}};
    for (const Case& c : cases) {
        TrackBuilder track;
        // The first event has delta 1 and the rest have 0, so all of them sit on tick 1; i & 127
        // keeps the data byte in the MIDI range.
        for (int i = 0; i < c.atFirstTick; ++i) track.event(i == 0 ? 1 : 0, {0xB0, 7, static_cast<std::uint8_t>(i & 127)});
        track.event(1, {0x90, 60, 100}).end();  // tick 2: sample 92
        RenderSettings_c settings;
        settings.blockSize = 100;
        settings.tailSeconds = 0.0;
        // Format 0, a single track, at the default tempo since the track sets none.
        const RenderRun run = renderThroughRecorder(midiFile(0, 480, {track.body}), settings);
        ASSERT_TRUE(run.ok) << run.error;
        // Because the first block ends early, at least a second block must follow.
        ASSERT_GE(gRecorder.blocks.size(), 2u);
        EXPECT_EQ(gRecorder.blocks[0].frames, c.blockFrames) << c.atFirstTick;
        EXPECT_EQ(run.report.lateEvents, c.lateEvents) << c.atFirstTick;
        // Late events are delivered too and none are dropped: every controller event plus the
        // note.
        ASSERT_EQ(gRecorder.events.size(), static_cast<std::size_t>(c.atFirstTick + 1));
        const std::vector<long long> starts = blockStarts();
        const auto& note = gRecorder.events.back();
        EXPECT_EQ(note.status, 0x90);
        // However the list filled up, the note still lands on its own sample.
        EXPECT_EQ(starts[note.block] + note.deltaFrames, 92) << c.atFirstTick;
    }
}

// --- the command line ---------------------------------------------------------------------------


class RenderTool : public ::testing::Test {
protected:
    // A fresh folder for each test. mkdtemp replaces the XXXXXX in pattern itself, so pattern
    // holds the folder's name afterwards.
    void SetUp() override {
        char pattern[] = "/tmp/zelka-render-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // A chord of one quarter note at 120 bpm in a song of two quarters: 1 s, 44100 samples.
        const Bytes chord = midiFile(0, 480,
                                     {TrackBuilder()
                                          .event(0, {0x90, 60, 100})
                                          .event(0, {0x90, 64, 100})
                                          .event(480, {0x80, 60, 0})
                                          .event(0, {0x80, 64, 0})
                                          .end(480)
                                          .body});
        ASSERT_TRUE(zelka_test::writeFile(path("chord.mid"), chord));
        // cut.mid is chord.mid less its last three bytes, so the file ends before the data it
        // announces; text.mid is plain text with no MIDI header.
        ASSERT_TRUE(zelka_test::writeFile(path("cut.mid"), Bytes(chord.begin(), chord.end() - 3)));
        ASSERT_TRUE(zelka_test::writeFile(path("text.mid"), Bytes{'h', 'e', 'l', 'l', 'o', '\n'}));
    }
    void TearDown() override {
        // Through the error_code, cleanup neither throws nor reports if the folder is already gone
        // or cannot be removed.
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    // Single quotes because the arguments reach the tool through a shell command line.
    std::string quoted(const std::string& name) const { return "'" + path(name) + "'"; }

    std::string dir_;
};

// Exit codes by kind: 1 for a wrong command line, 2 for a plug-in that cannot be loaded, 5 for an
// unreadable MIDI file and 6 for an output that cannot be written. Each case must both exit with
// its code and print its message.
TEST_F(RenderTool, BadInputGivesAMessageAndAnExitCode) {
    const std::string plugin = std::string("'") + ZELKA_PLUGIN_PATH + "'";
    const std::string render = "render " + plugin + " --midi " + quoted("chord.mid") + " --out " + quoted("x.wav");
    struct Case {
        std::string arguments;
        int exitCode;
        std::string message;
    };
    // A 68-parameter plug-in has indices 0 to 67, so 68 is refused. A value of 1.5 is refused with
    // the same message as a missing value, and a block size of 0 as if it were not a number.
    const Case cases[] = {
        {"render", 1, "render takes the plug-in file first"},
        {"render " + plugin + " --midi " + quoted("chord.mid"), 1, "needs --midi IN.mid and --out OUT.wav"},
        {render + " --rate fast", 1, "--rate fast: expected a number"},
        {render + " --block 0", 1, "--block 0: expected a number"},
        {render + " --tail", 1, "--tail needs a value"},
        {render + " --set 3", 1, "expected ENTRY=VALUE"},
        {render + " --set 3=1.5", 1, "expected ENTRY=VALUE"},
        {render + " --set 68=0.5", 1, "the plug-in has 68 parameters"},
        {render + " --loud 11", 1, "unknown option or extra argument \"--loud\""},
        {"render " + plugin + " --midi " + quoted("none.mid") + " --out " + quoted("x.wav"), 5, "cannot open the MIDI file"},
        {"render " + plugin + " --midi " + quoted("text.mid") + " --out " + quoted("x.wav"), 5, "not a Standard MIDI File"},
        {"render " + plugin + " --midi " + quoted("cut.mid") + " --out " + quoted("x.wav"), 5, "is cut short"},
        {"render " + plugin + " --midi " + quoted("chord.mid") + " --out /nonexistent/x.wav", 6,
         "cannot write /nonexistent/x.wav"},
        {"render " + plugin + " --midi " + quoted("chord.mid") + " --out '" + dir_ + "'", 6, "it is a folder"},
        {"render /nonexistent/P.so --midi " + quoted("chord.mid") + " --out " + quoted("x.wav"), 2, "file not found"},
        {"bench", 1, "bench takes the plug-in file first"},
        {"bench " + plugin + " --voices 0", 1, "--voices 0: expected a number from 1 to 64"},
    };
    for (const Case& c : cases) {
        const ToolRun run = runTool(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments << "\n" << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.arguments << "\n" << run.output;
    }
    // No failing case leaves the output file or its .part file behind, including the cases that
    // reach the writing stage.
    EXPECT_FALSE(std::filesystem::exists(path("x.wav")));
    EXPECT_FALSE(std::filesystem::exists(path("x.wav.part")));

    // An earlier output survives a render that fails.
    { std::ofstream(path("keep.wav")) << "earlier"; }
    // text.mid fails at parsing with exit code 5, and keep.wav must still hold the earlier text.
    EXPECT_EQ(runTool("render " + plugin + " --midi " + quoted("text.mid") + " --out " + quoted("keep.wav")).exitCode, 5);
    std::ifstream kept(path("keep.wav"));
    std::string text;
    // >> reads one word, which is enough for the single word written.
    kept >> text;
    EXPECT_EQ(text, "earlier");
}

TEST_F(RenderTool, RendersZelkaIntoAFloatWav) {
    // Parameter 0 at 0.5, blocks of 100 frames, and half a second of tail after the one-second
    // chord.
    const ToolRun run = runTool(std::string("render '") + ZELKA_PLUGIN_PATH + "' --midi " + quoted("chord.mid") + " --out " +
                                quoted("zelka.wav") + " --block 100 --tail 0.5 --set 0=0.5");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("wrote " + path("zelka.wav") + ": 2 channels, 44100 Hz"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\npeak "), std::string::npos) << run.output;

    SF_INFO info{};
    SNDFILE* file = sf_open(path("zelka.wav").c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.samplerate, 44100);
    // 32-bit float samples in a WAV container.
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    // One second of song plus the 0.5 s tail: 44100 + 22050 frames.
    EXPECT_EQ(info.frames, 44100 + 22050);
    // Interleaved, with two floats per frame.
    std::vector<float> samples(static_cast<std::size_t>(info.frames) * 2);
    EXPECT_EQ(sf_readf_float(file, samples.data(), info.frames), info.frames);
    sf_close(file);
    // Only that every sample is finite is checked, not the sound itself.
    for (float s : samples) ASSERT_TRUE(std::isfinite(s));
    // No .part file is left after a successful render either.
    EXPECT_FALSE(std::filesystem::exists(path("zelka.wav.part")));
}

TEST_F(RenderTool, BenchReportsItsFigures) {
    // One second of benchmark with an eight-note chord. Only the presence of the report's lines is
    // checked, not the figures.
    const ToolRun run = runTool(std::string("bench '") + ZELKA_PLUGIN_PATH + "' --seconds 1 --voices 8");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    for (const char* line : {"plug-in:           Zelka Free", "8-note chord", "real time:", "per voice-sample:"}) {
        EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
    }
}

}  // namespace

// The CLAP build sounds exactly as the VST 2.4 build: the same program and the same notes at the same
// frames render the same samples, bit for bit, in blocks of any size.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "tests/clap/ClapTestHost.h"
#include "tools/host/LoadedPlugin.h"
#include "tools/host/VstHost.h"

namespace {

using clap_test::ClapTestHost_c;
using clap_test::EventList_c;

// The block and frame place the event on a 512-frame grid, whatever block size is rendered.
struct Note {
    int block;
    int frame;
    int key;
    int velocity;  // 0: a release
};

// Notes that begin and end inside blocks, overlap, and repeat a key.
const Note kPhrase[] = {
    {0, 0, 48, 100},   {0, 13, 55, 64},  {0, 13, 60, 127}, {1, 200, 64, 90},  {3, 7, 55, 0},
    {4, 31, 67, 80},   {6, 0, 48, 0},    {6, 1, 48, 110},  {7, 255, 60, 0},   {9, 100, 72, 50},
    {10, 300, 64, 0},  {12, 5, 67, 0},   {12, 6, 72, 0},   {13, 0, 48, 0},
};

// The VST 2.4 build through our VST host.
std::vector<float> renderVst(int program, int frames, int blocks) {
    VstHost_c host;
    LoadedPlugin_c plugin(host);
    EXPECT_EQ(plugin.load(ZELKA_PLUGIN_PATH), LoadStatus::Ok) << plugin.error();
    plugin.open();
    plugin.setSampleRate(44100.0f);
    // The block size is the case's, and the sample rate matches the one the CLAP render activates
    // with.
    plugin.setBlockSize(frames);
    plugin.resume();
    plugin.prepareAudio(frames);
    // A negative program leaves the plug-in on its initial program.
    if (program >= 0) {
        EXPECT_TRUE(plugin.selectProgram(program));
    }
    std::vector<float> all;
    for (int b = 0; b < blocks; ++b) {
        // The phrase is laid out in 512-frame units: its notes land in whichever block holds their frame.
        for (const Note& n : kPhrase) {
            // Absolute frame on the 512 grid: {3, 7} gives 1543, which lands in block 24 at offset
            // 7 with 64-frame blocks and in block 12 at offset 7 with 128-frame blocks.
            const int at = n.block * 512 + n.frame;
            // Each block scans the whole phrase and keeps only the notes that fall inside it.
            if (at / frames != b) continue;
            if (n.velocity > 0)
                plugin.midi().noteOn(at % frames, 0, n.key, n.velocity);
            else
                plugin.midi().noteOff(at % frames, 0, n.key, 0);
        }
        // The queued MIDI is sent before the block it belongs to is rendered.
        plugin.sendMidi();
        plugin.processReplacing(frames);
        // Left then right for each block, the same layout the CLAP render builds, so the two
        // vectors compare index by index.
        for (int c = 0; c < 2; ++c) all.insert(all.end(), plugin.outputs().channel(c), plugin.outputs().channel(c) + frames);
    }
    plugin.unload();
    return all;
}

std::vector<float> renderClap(int program, int frames, int blocks) {
    ClapTestHost_c host;
    EXPECT_TRUE(host.create());
    if (program >= 0) {
        const auto* presets = host.extension<clap::PluginPresetLoad>(clap::kExtPresetLoad);
        EXPECT_NE(presets, nullptr);
        const std::string key = std::to_string(program);
        // Activated with the same rate and block size before the program is loaded, its number as
        // the text key.
        EXPECT_TRUE(host.activate(44100.0, static_cast<std::uint32_t>(frames)));
        EXPECT_TRUE(presets->fromLocation(host.plugin(), clap::kPresetLocationPlugin, nullptr, key.c_str()));
    } else {
        EXPECT_TRUE(host.activate(44100.0, static_cast<std::uint32_t>(frames)));
    }
    std::vector<float> all, l, r;
    for (int b = 0; b < blocks; ++b) {
        EventList_c in;
        for (const Note& n : kPhrase) {
            const int at = n.block * 512 + n.frame;
            if (at / frames != b) continue;
            // CLAP velocities are 0..1: these give back the same MIDI velocities.
            in.add(EventList_c::note(n.velocity > 0 ? clap::kEventNoteOn : clap::kEventNoteOff,
                                     static_cast<std::uint32_t>(at % frames), n.key, n.velocity / 127.0, at));
        }
        // Each call fills l and r with this block's frames only; they are appended right after.
        host.process(static_cast<std::uint32_t>(frames), in, l, r);
        all.insert(all.end(), l.begin(), l.end());
        all.insert(all.end(), r.begin(), r.end());
    }
    host.destroy();
    EXPECT_TRUE(host.strayCalls().empty());
    return all;
}

// A program number, or -1 to keep the initial program, and the frames per block.
struct Case {
    int program;
    int frames;
};

class ClapRender : public ::testing::TestWithParam<Case> {};

TEST_P(ClapRender, SameSamplesAsTheVstBuild) {
    const Case c = GetParam();
    // Every case covers 10240 frames: 20 blocks of 512, 80 of 128 or 160 of 64, well past the last
    // release at 6656 so the tails are compared too.
    const int blocks = 20 * 512 / c.frames;
    const std::vector<float> vst = renderVst(c.program, c.frames, blocks);
    const std::vector<float> clap = renderClap(c.program, c.frames, blocks);
    // Both renders append 2 * frames samples per block, so equal block counts give equal sizes.
    ASSERT_EQ(vst.size(), clap.size());
    float peak = 0;
    // The peak check keeps two silent renders from passing as equal.
    for (float x : vst) peak = std::max(peak, std::fabs(x));
    EXPECT_GT(peak, 0.01f) << "the phrase sounds";
    const int at = clap_test::firstDifference(vst, clap);
    // With 2 * frames samples per block, at / (2 * frames) is the block and at % frames the frame
    // in either channel; with 64 frames, index 200 is block 1, frame 8 of the right channel.
    EXPECT_EQ(at, -1) << "block " << (at >= 0 ? at / (2 * c.frames) : 0) << " frame "
                      << (at >= 0 ? at % c.frames : 0) << ": VST " << (at >= 0 ? vst[at] : 0) << ", CLAP "
                      << (at >= 0 ? clap[at] : 0);
}

INSTANTIATE_TEST_SUITE_P(ProgramsAndBlocks, ClapRender,
                         ::testing::Values(Case{-1, 512}, Case{5, 512}, Case{8, 64}, Case{17, 512}, Case{30, 128},
                                           Case{43, 512}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             // The name is one-based: -1 becomes Program0, and program 5 becomes
                             // Program6.
                             return "Program" + std::to_string(info.param.program + 1) + "Block" +
                                    std::to_string(info.param.frames);
                         });

}  // namespace

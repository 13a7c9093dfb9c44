// The LV2 build sounds as the VST 2.4 build does, bit for bit: the same synth behind both adapters,
// the same MIDI at the same frames, the same program; notes start at their frame inside a block; the
// host's tempo from time:Position reaches the LFOs' tempo sync.
#include <gtest/gtest.h>

#include <string>

#include "tests/lv2/Lv2TestHost.h"

namespace {

using lv2test::Event_c;
using lv2test::Instance_c;
using lv2test::Render_c;
using lv2test::VstInstance_c;

constexpr int kBlock = 256;
constexpr std::int64_t kFrames = 48000;

// Where two renders first differ, for the failure message.
std::string firstDifference(const Render_c& a, const Render_c& b) {
    if (a.left.size() != b.left.size()) return "lengths differ";
    for (std::size_t i = 0; i < a.left.size(); ++i)
        if (a.left[i] != b.left[i] || a.right[i] != b.right[i])
            return "frame " + std::to_string(i) + ": " + std::to_string(a.left[i]) + " / " + std::to_string(b.left[i]);
    return "none";
}

TEST(Lv2Render, AFreshInstanceSoundsAsTheVstBuildsDefaultProgram) {
    Instance_c lv2;
    ASSERT_TRUE(lv2.ok());
    lv2.activate();
    VstInstance_c vst;
    ASSERT_TRUE(vst.ok());
    const auto events = lv2test::chord({48, 60, 64, 67}, 1000, 30000);
    const Render_c expected = vst.render(events, kFrames, kBlock);
    const Render_c got = lv2.render(events, kFrames, kBlock);
    ASSERT_GT(expected.peak(), 0.01f);
    EXPECT_TRUE(got == expected) << "first difference at " << firstDifference(got, expected);
}

// The programs that draw random numbers sound a little different in every instance, whatever the
// format (the synth seeds its generator from the clock, and instances share one generator per
// library): for those the LV2 render only has to sound as loud. Every other program is bit-identical.
const struct RandomProgram {
    int number;
    const char* why;
} kRandomPrograms[] = {
    {23, "Air Pad: noise modulates the filter"},
    {40, "String Ensemble: free-running oscillators start at random phases"},
    {46, "Random Steps: a sample-and-hold LFO"},
    {52, "Wind: noise and a random LFO"},
};

bool drawsRandomNumbers(int number) {
    for (const RandomProgram& p : kRandomPrograms)
        if (p.number == number) return true;
    return false;
}

TEST(Lv2Render, EveryPresetSoundsAsItsProgramInTheVstBuild) {
    const std::vector<std::string> presets = lv2test::World_c::get().presetUris();
    ASSERT_EQ(presets.size(), 56u);
    const auto events = lv2test::chord({48, 55, 60, 64}, 300, 12000);
    for (std::size_t n = 0; n < presets.size(); ++n) {
        Instance_c lv2;
        ASSERT_TRUE(lv2.ok());
        lv2.activate();
        ASSERT_TRUE(lv2.applyPreset(presets[n])) << presets[n];
        const Render_c got = lv2.render(events, 16000, kBlock);
        VstInstance_c vst;
        ASSERT_TRUE(vst.selectProgram(static_cast<int>(n))) << n;
        const Render_c expected = vst.render(events, 16000, kBlock);
        EXPECT_GT(got.peak(), 0.001f) << presets[n];
        if (drawsRandomNumbers(static_cast<int>(n) + 1)) {
            EXPECT_NEAR(got.peak(), expected.peak(), 0.5f * expected.peak()) << presets[n];
            continue;
        }
        EXPECT_TRUE(got == expected) << presets[n] << ": first difference at " << firstDifference(got, expected);
    }
}

// A note at frame k of a block is silent before k and sounds from there on, as in the VST 2.4 build.
TEST(Lv2Render, ANoteStartsAtItsFrameInsideTheBlock) {
    for (const std::int64_t k : {0, 1, 77, 128, 255}) {
        const std::int64_t on = 4 * kBlock + k;
        const std::vector<Event_c> events = lv2test::chord({60}, on, on + 4000);
        Instance_c lv2;
        lv2.activate();
        const Render_c got = lv2.render(events, on + 2000, kBlock);
        VstInstance_c vst;
        const Render_c expected = vst.render(events, on + 2000, kBlock);
        const std::int64_t first = got.firstSound();
        EXPECT_GE(first, on) << "k = " << k;
        EXPECT_LE(first, on + 16) << "k = " << k << ": the attack is short";
        EXPECT_EQ(first, expected.firstSound()) << "k = " << k;
        EXPECT_TRUE(got == expected) << "k = " << k;
    }
}

// The host's tempo (time:Position's beats per minute) reaches the tempo-synced LFOs: two tempos sound
// different, and each as the VST build at that tempo.
TEST(Lv2Render, TheHostsTempoReachesTheTempoSync) {
    const std::vector<std::string> presets = lv2test::World_c::get().presetUris();
    ASSERT_GE(presets.size(), 44u);
    const int program = 43;  // "44 Trance Gate": a gate synced to the tempo
    Render_c renders[2];
    const float tempos[2] = {90.0f, 150.0f};
    for (int t = 0; t < 2; ++t) {
        std::vector<Event_c> events = lv2test::chord({57, 60, 64}, 0, 40000);
        events.front() = Event_c::position(0, tempos[t], 0.0f);
        Instance_c lv2;
        lv2.activate();
        ASSERT_TRUE(lv2.applyPreset(presets[program]));
        renders[t] = lv2.render(events, kFrames, kBlock);
        VstInstance_c vst;
        vst.setTempo(tempos[t]);
        ASSERT_TRUE(vst.selectProgram(program));
        const Render_c expected = vst.render(events, kFrames, kBlock);
        EXPECT_TRUE(renders[t] == expected) << tempos[t] << " BPM: first difference at " << firstDifference(renders[t], expected);
    }
    EXPECT_FALSE(renders[0] == renders[1]);
}

}  // namespace

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "Spectrum.h"
#include "ZelkaRig.h"
#include "modules/EnvADSFR.h"
#include "modules/FilterSV3.h"

namespace {

// The frequency of the strongest bin of x (Blackman-Harris window, parabolic interpolation).
double fundamental(const std::vector<float>& x, double rate) {
    const std::vector<double> mag = spectrum::blackmanHarris(x);
    std::size_t k = 1;
    for (std::size_t i = 2; i + 1 < mag.size(); ++i) {
        if (mag[i] > mag[k]) k = i;
    }
    const double a = std::log(mag[k - 1] + 1e-30), b = std::log(mag[k] + 1e-30), c = std::log(mag[k + 1] + 1e-30);
    const double shift = 0.5 * (a - c) / (a - 2.0 * b + c);
    return (static_cast<double>(k) + shift) * rate / static_cast<double>(x.size());
}

std::vector<float> slice(const std::vector<float>& x, std::size_t from, std::size_t n) {
    return std::vector<float>(x.begin() + static_cast<long>(from), x.begin() + static_cast<long>(from + n));
}

}  // namespace

TEST(ZelkaInstrument, AssemblesTheGroupsInStoredOrder) {
    ZelkaRig rig;
    ASSERT_TRUE(rig.assembled);
    const struct { const char* code; int instance, count; } groups[] = {
        {"SYG0", 0, 1}, {"SYG1", 0, 1}, {"SYG2", 0, 1}, {"TM01", 0, 1}, {"TM01", 1, 1}, {"VCH0", 0, 1},
        {"ML02", 3, 1}, {"ML02", 4, 1}, {"ML02", 5, 1}, {"ML02", 6, 1}, {"ML01", 0, 8}, {"ML01", 1, 8},
        {"ML01", 2, 8}, {"ME03", 0, 8}, {"ME03", 1, 8}, {"MRG0", 0, 8}, {"GOD2", 0, 8}, {"GOD2", 1, 8},
        {"VD01", 0, 8}, {"VFS0", 0, 8}, {"GCN1", 1, 8}, {"VRM1", 1, 8},
    };
    ASSERT_EQ(rig.core.getModuleGroupCount(), 22);
    for (int g = 0; g < 22; ++g) {
        const ModuleGroup_c* group = rig.core.getModuleGroup(g);
        const std::int32_t code = (groups[g].code[0] << 24) | (groups[g].code[1] << 16) | (groups[g].code[2] << 8) |
                                  groups[g].code[3];
        EXPECT_EQ(group->getTypeCode(), code) << g;
        EXPECT_EQ(group->getInstance(), groups[g].instance) << g;
        EXPECT_EQ(group->getCount(), groups[g].count) << g;
        EXPECT_TRUE(group->isActive()) << g;
        EXPECT_EQ(group->getParameterSet()->getInstance(), groups[g].instance) << g;
    }
    // Voice v's modules are instance v of the per-voice groups.
    EXPECT_EQ(rig.core.getModuleGroup(ZelkaAssembly_c::kGroupFilter)->getModule(5), &rig.voice(5).filterModule());
    EXPECT_EQ(rig.core.getModuleGroup(ZelkaAssembly_c::kGroupLfo1 + 2)->getModule(7), &rig.voice(7).lfo(2));
}

TEST(ZelkaInstrument, ANotePlaysAtItsPitchAndStopsAfterItsRelease) {
    ZelkaRig rig;
    ASSERT_TRUE(rig.assembled);
    rig.noteOn(69, 127);
    rig.render(4096 + 16384);
    ASSERT_EQ(rig.voiceOf(69), 0);
    const std::vector<float> tone = slice(rig.left, 4096, 16384);
    EXPECT_GT(ZelkaRig::peak(tone), 0.05f);
    EXPECT_NEAR(fundamental(tone, 44100.0), 440.0, 0.5);
    EXPECT_NEAR(fundamental(slice(rig.right, 4096, 16384), 44100.0), 440.0, 0.5);

    // A tenth of a second after the note off (release 1 ms, chorus tail 10 ms) all is quiet.
    rig.noteOff(69);
    rig.render(4410);
    EXPECT_EQ(rig.voiceOf(69), -1);
    EXPECT_EQ(rig.instrument().getVoiceCount(), 0);
    EXPECT_FALSE(rig.instrument().isActive());
    const std::size_t end = rig.left.size();
    rig.render(2048);
    EXPECT_EQ(ZelkaRig::peak(rig.left, end), 0.0f);
    EXPECT_LT(ZelkaRig::peak(rig.left, end - 2048, end), 1e-6f);
}

TEST(ZelkaInstrument, AChordOfEightTakesEveryVoiceAndANinthStealsTheOldest) {
    ZelkaRig rig;
    ASSERT_TRUE(rig.assembled);
    const int chord[8] = {48, 52, 55, 59, 62, 65, 69, 72};
    for (int i = 0; i < 8; ++i) rig.noteOn(chord[i], 100, i * 8);
    rig.render(1024);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(rig.voiceOf(chord[i]), i) << chord[i];
    EXPECT_EQ(rig.instrument().getVoiceCount(), 8);
    const float chordPeak = ZelkaRig::peak(rig.left, 512);
    EXPECT_GT(chordPeak, 0.1f);

    rig.noteOn(76);
    rig.render(1024);
    EXPECT_EQ(rig.voiceOf(76), 0);   // the voice of the oldest held note
    EXPECT_EQ(rig.voiceOf(48), -1);
    EXPECT_EQ(rig.instrument().getVoiceCount(), 8);
    EXPECT_EQ(rig.voice(0).getNote().note, 76);
    EXPECT_GT(ZelkaRig::peak(rig.left, 1024 + 512), 0.1f);
}

TEST(ZelkaInstrument, EventsInsideABlockStartTheNoteAtTheirOffset) {
    ZelkaRig rig;
    ASSERT_TRUE(rig.assembled);
    rig.noteOn(60, 127, 300);
    rig.render(512, 512);
    EXPECT_EQ(ZelkaRig::peak(rig.left, 0, 300), 0.0f);  // nothing was rendered before the event
    EXPECT_GT(ZelkaRig::peak(rig.left, 300, 512), 0.01f);
}

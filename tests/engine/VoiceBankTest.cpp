// The voice bank takes the chunks it is made for: with every factory program, a chord of eight
// voices renders side by side in every chunk (where the processor has AVX2), fewer than four voices
// and the plain path render one after another. That the sound stays the same either way is the
// reference renders' part (ReferenceRenderTest.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ZelkaRig.h"
#include "framework/Support.h"
#include "modules/VoiceBank.h"
#include "modules/ZelkaGlo.h"
#include "platform/Cpu.h"
#include "presets/AssemblyProgramHost.h"
#include "presets/ChunkFormat.h"
#include "presets/ProgramSource.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> programSources() {
    std::vector<std::string> out;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(std::string(ZELKA_SOURCE_DIR) + "/factory/programs", ec)) {
        if (e.path().extension() == ProgramSource_c::kExtension) out.push_back(e.path().string());
    }
    out.push_back(std::string(ZELKA_SOURCE_DIR) + "/tests/engine/golden/99-Every-Block.zps");
    std::sort(out.begin(), out.end());
    return out;
}

// Loads a program source into a fresh instrument.
bool load(ZelkaRig& rig, const std::string& path) {
    ProgramSource_c source;
    std::vector<unsigned char> sound;
    if (!source.readFile(path) || !source.compile(sound)) return false;
    AssemblyProgramHost_c host(*rig.zelka);
    ChunkFormat_c chunk(rig.core, host);
    chunk.setNotifications(false);
    return chunk.setInstrumentProgramData(0, sound.data(), static_cast<int>(sound.size())) > 0;
}

// The chunks the bank renders while notes are held for a while after their attack (-1 when it
// declined any).
long long bankChunks(ZelkaRig& rig, const std::vector<int>& notes) {
    for (int note : notes) rig.noteOn(note);
    rig.render(4096);
    const VoiceBank_c& bank = rig.instrument().getVoiceBank();
    const long long before = bank.renderedChunks(), declinedBefore = bank.declinedChunks();
    rig.render(256 * 20);
    if (bank.declinedChunks() != declinedBefore && bank.renderedChunks() != before) return -1;
    return bank.renderedChunks() - before;
}

const std::vector<int> kChord = {36, 43, 48, 52, 55, 59, 62, 64};

TEST(VoiceBank, EveryProgramsChordRendersSideBySide) {
    VoiceBank_c::limitVectorBits(512);
    if (VoiceBank_c::vectorBits() < 256) GTEST_SKIP() << "no AVX2 on this processor";
    for (const std::string& path : programSources()) {
        SCOPED_TRACE(fs::path(path).stem().string());
        ZelkaRig rig;
        ASSERT_TRUE(load(rig, path));
        EXPECT_GE(bankChunks(rig, kChord), 20);
    }
}

TEST(VoiceBank, FewVoicesAndThePlainPathRenderOneAfterAnother) {
    VoiceBank_c::limitVectorBits(512);
    if (VoiceBank_c::vectorBits() < 256) GTEST_SKIP() << "no AVX2 on this processor";
    {
        ZelkaRig rig;
        EXPECT_EQ(bankChunks(rig, {48, 55, 60}), 0);
    }
    {
        ZelkaRig rig;
        EXPECT_GE(bankChunks(rig, {48, 55, 60, 64}), 20);
    }
    for (const int bits : {256, 0}) {
        VoiceBank_c::limitVectorBits(bits);
        ZelkaRig rig;
        if (bits == 0) EXPECT_EQ(bankChunks(rig, kChord), 0);
        else EXPECT_GE(bankChunks(rig, kChord), 20);
    }
    VoiceBank_c::limitVectorBits(512);
    platform::allowAvx(false);
    {
        ZelkaRig rig;
        EXPECT_EQ(bankChunks(rig, kChord), 0);
    }
    platform::allowAvx(true);
}

// Settings no factory program has (the distortion's Soft curve comes only from automation): the
// bank renders them as the voices do on their own, bit for bit.
TEST(VoiceBank, SettingsBeyondTheFactoryBankRenderAsTheVoicesDo) {
    VoiceBank_c::limitVectorBits(512);
    if (VoiceBank_c::vectorBits() < 256) GTEST_SKIP() << "no AVX2 on this processor";
    using G = ZelkaGlo_c;
    struct Setting {
        const char* name;
        std::vector<std::pair<int, std::pair<int, int>>> values;  // group, parameter, value
    };
    const int globals = ZelkaAssembly_c::kGroupGlobals;
    const int dist = ZelkaAssembly_c::kGroupDistortion;
    const Setting settings[] = {
        {"soft distortion", {{dist, {DistSimp1_c::kIntense, 60}}, {dist, {DistSimp1_c::kType, DistSimp1_c::kSoft}}}},
        {"high-pass with FM from OSC 2",
         {{globals, {G::kFilType, G::kHP12}}, {globals, {G::kFilterFmSource, G::kFmOsc2}}, {globals, {G::kFilterFmDepth, 70}}}},
        {"band-pass, ring modulator, noise FM",
         {{globals, {G::kFilType, G::kBP12}}, {globals, {G::kRingModOOL, 1}}, {globals, {G::kRingmodMix, 40}},
          {globals, {G::kFilterFmSource, G::kFmNoise}}, {globals, {G::kFilterFmDepth, 30}}}},
    };
    for (const Setting& setting : settings) {
        SCOPED_TRACE(setting.name);
        std::vector<float> renders[2];
        for (int bank = 0; bank < 2; ++bank) {
            VoiceBank_c::limitVectorBits(bank == 0 ? 0 : 512);
            seedRandom(7u);
            ZelkaRig rig;
            for (const auto& [group, value] : setting.values) rig.setValue(group, value.first, value.second);
            const long long before = rig.instrument().getVoiceBank().renderedChunks();
            for (int note : kChord) rig.noteOn(note);
            rig.render(256 * 16, 100);
            EXPECT_EQ(rig.instrument().getVoiceBank().renderedChunks() > before, bank == 1);
            renders[bank] = rig.left;
            renders[bank].insert(renders[bank].end(), rig.right.begin(), rig.right.end());
        }
        ASSERT_EQ(renders[0].size(), renders[1].size());
        EXPECT_EQ(std::memcmp(renders[0].data(), renders[1].data(), renders[0].size() * sizeof(float)), 0);
    }
    VoiceBank_c::limitVectorBits(512);
}

}  // namespace

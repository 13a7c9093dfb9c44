// The voice bank takes the chunks it is made for: with every factory program, a chord of eight
// voices renders side by side in every chunk (where the processor has AVX2), fewer than four voices
// and the plain path render one after another. That the sound stays the same either way is the
// reference renders' part (ReferenceRenderTest.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ZelkaRig.h"
#include "modules/VoiceBank.h"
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

}  // namespace

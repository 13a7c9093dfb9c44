// State and ports: the state holds the whole sound, including what the host's ports cannot show (a
// program chosen by MIDI), and the ports never fight it: a host that writes back the port values it
// saved (at once or a few blocks after the restore) changes nothing, a value changed afterwards is
// applied. A state saved by the host reloads exactly; damaged or foreign states are refused without
// harm; the state format itself reads back what it wrote and nothing else.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <atomic>
#include <limits>
#include <thread>

#include "engine/SynGlo.h"
#include "formats/lv2/Lv2StateChunk.h"
#include "lv2/atom/atom.h"
#include "shell/Zelka.h"
#include "tests/lv2/Lv2TestHost.h"

namespace {

using lv2test::Instance_c;
using lv2test::Render_c;
using lv2test::VstInstance_c;

constexpr int kBlock = 256;
constexpr int kSawLead = 8;  // program 9, "09 Saw Lead" (draws no random numbers)

// Runs silent blocks until the plug-in's state differs from `before` (a program change by MIDI is
// applied on the synth's idle side, by its own timer); false if it never does.
bool runUntilStateChanges(Instance_c& instance, const std::vector<unsigned char>& before) {
    for (int i = 0; i < 500; ++i) {
        instance.run(kBlock);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (instance.rawState() != before) return true;
    }
    return false;
}

Render_c chordOf(Instance_c& instance) { return instance.render(lv2test::chord({48, 60, 67}, 100, 20000), 24000, kBlock); }

// The VST 2.4 build with the program chosen, after `blocks` silent blocks (the sound's free-running
// parts move on with every block, so renders compare at the same block count).
Render_c vstProgram(int program, int blocks = 0) {
    VstInstance_c vst;
    EXPECT_TRUE(vst.selectProgram(program));
    vst.render({}, static_cast<std::int64_t>(blocks) * kBlock, kBlock);
    return vst.render(lv2test::chord({48, 60, 67}, 100, 20000), 24000, kBlock);
}

class Lv2StateTest : public ::testing::Test {
protected:
    // Instance A: the host moved the cutoff port, then a MIDI program change chose "Saw Lead" (the
    // ports know nothing of it); its state is saved as a host saves it.
    void SetUp() override {
        ASSERT_TRUE(a.ok());
        a.activate();
        a.control("filter_cutoff") = 1234.0f;
        a.run(kBlock);
        const std::vector<unsigned char> before = a.rawState();
        a.addMidi(10, {0xC0, kSawLead});
        ASSERT_TRUE(runUntilStateChanges(a, before)) << "the program change never arrived";
        saved = a.saveState();
        ASSERT_FALSE(saved.empty());
        EXPECT_EQ(a.control("filter_cutoff"), 1234.0f) << "without a UI the ports do not move";
    }

    Instance_c a;
    std::string saved;
};

TEST_F(Lv2StateTest, ASessionSavedAfterAMidiProgramChangeReopensWithThatSound) {
    Instance_c b;
    ASSERT_TRUE(b.restoreState(saved));  // the saved port values, then our restore (lilv's order)
    b.activate();
    EXPECT_EQ(b.control("filter_cutoff"), 1234.0f);
    const Render_c expected = vstProgram(kSawLead);
    EXPECT_TRUE(chordOf(b) == expected) << "not the program chosen by MIDI";
}

// A host that saves again right after a restore, before any block ran, saves what it restored.
TEST_F(Lv2StateTest, ASaveBeforeTheFirstBlockKeepsTheRestoredPortValues) {
    Instance_c b;
    ASSERT_TRUE(b.restoreState(saved, /*setPorts*/ false));
    EXPECT_EQ(b.rawState(), a.rawState());
    b.activate();
    EXPECT_EQ(b.rawState(), a.rawState());
}

// Hosts that restore while the plug-in runs (Ardour) write the stored port values back a few blocks
// later: until then the ports hold the host's old values, which are not changes.
TEST_F(Lv2StateTest, StalePortValuesWrittenBackAfterTheRestoreChangeNothing) {
    // The host restores, runs four blocks with its old values still in the ports, then writes back
    // what it saved (lilv writes the values and restores once more).
    Instance_c b;
    b.activate();
    for (int i = 0; i < 4; ++i) b.run(kBlock);
    ASSERT_TRUE(b.restoreState(saved, /*setPorts*/ false));
    for (int i = 0; i < 4; ++i) b.run(kBlock);
    ASSERT_TRUE(b.restoreState(saved, true));
    for (int i = 0; i < 4; ++i) b.run(kBlock);
    // The values written back by hand, without a second restore.
    Instance_c c;
    c.activate();
    for (int i = 0; i < 4; ++i) c.run(kBlock);
    ASSERT_TRUE(c.restoreState(saved, false));
    for (int i = 0; i < 4; ++i) c.run(kBlock);
    c.control("filter_cutoff") = 1234.0f;
    for (int i = 0; i < 4; ++i) c.run(kBlock);
    // What they must sound like after their twelve blocks: the program chosen by MIDI, not the cutoff
    // of the ports.
    const Render_c expected = vstProgram(kSawLead, 12);
    EXPECT_TRUE(chordOf(b) == expected);
    EXPECT_TRUE(chordOf(c) == expected);
    // A value the user changes afterwards is applied.
    c.control("filter_cutoff") = 300.0f;
    const Render_c changed = chordOf(c);
    EXPECT_FALSE(changed == vstProgram(kSawLead, 12 + 94));
}

TEST_F(Lv2StateTest, AStateSavedByTheHostReloadsExactly) {
    Instance_c b;
    b.activate();
    b.control("filter_cutoff") = 777.0f;
    b.control("filter_resonance") = 33.0f;
    b.run(kBlock);
    const std::string state = b.saveState();
    const std::vector<unsigned char> raw = b.rawState();
    Instance_c c;
    ASSERT_TRUE(c.restoreState(state));
    c.activate();
    EXPECT_EQ(c.control("filter_cutoff"), 777.0f);
    c.run(kBlock);
    EXPECT_EQ(c.rawState(), raw) << "the restored instance saves the same state";
    Instance_c d;  // the same values set directly
    d.activate();
    d.control("filter_cutoff") = 777.0f;
    d.control("filter_resonance") = 33.0f;
    d.run(kBlock);
    EXPECT_TRUE(chordOf(c) == chordOf(d));
}

// Ardour restores while run() runs on its audio thread: the audio thread never waits (it renders
// silence while a load keeps it out), nothing breaks, and the last state restored is the one kept.
TEST_F(Lv2StateTest, RestoresWhileTheAudioThreadRuns) {
    Instance_c b;
    b.activate();
    b.run(kBlock);
    const std::vector<unsigned char> fresh = b.rawState();
    std::uint32_t type = 0;
    const std::vector<unsigned char> chosen = a.rawState(&type);
    ASSERT_NE(fresh, chosen);
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        while (!stop.load()) {
            b.run(kBlock);
            blocks.fetch_add(1);
        }
    });
    for (int i = 0; i < 20; ++i) {
        const std::vector<unsigned char>& state = i % 2 == 0 ? chosen : fresh;
        EXPECT_EQ(b.restoreRaw(state.data(), state.size(), type), LV2_STATE_SUCCESS) << i;
        const int before = blocks.load();
        while (blocks.load() < before + 3) std::this_thread::yield();  // the audio thread goes on
    }
    stop.store(true);
    audio.join();
    b.run(kBlock);
    EXPECT_EQ(b.rawState(), fresh) << "the last state restored";
}

// Damaged or foreign states are refused; the instance keeps its sound and saves what it saved before.
TEST(Lv2StateRefusal, DamagedOrForeignStatesAreRefusedWithoutHarm) {
    Instance_c instance;
    ASSERT_TRUE(instance.ok());
    instance.activate();
    instance.run(kBlock);
    std::uint32_t chunkType = 0;
    const std::vector<unsigned char> good = instance.rawState(&chunkType);
    ASSERT_GT(good.size(), Lv2StateChunk_c::kHeaderSize);
    auto patched = [&](std::size_t at, std::uint32_t value) {
        std::vector<unsigned char> bytes = good;
        std::memcpy(bytes.data() + at, &value, sizeof value);
        return bytes;
    };
    std::vector<unsigned char> truncated(good.begin(), good.end() - 1);
    std::vector<unsigned char> longer = good;
    longer.push_back(0);
    std::vector<unsigned char> notANumber = good;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::memcpy(notANumber.data() + Lv2StateChunk_c::kHeaderSize + 4, &nan, sizeof nan);
    const struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        std::uint32_t type;
    } cases[] = {
        {"empty", {}, chunkType},
        {"header only", std::vector<unsigned char>(good.begin(), good.begin() + 24), chunkType},
        {"another magic", patched(0, 0x12345678u), chunkType},
        {"a later version", patched(4, 2u), chunkType},
        {"another header size", patched(8, 28u), chunkType},
        {"too many port values", patched(16, 0x7fffffffu), chunkType},
        {"a chunk size past the end", patched(20, 0xfffffff0u), chunkType},
        {"cut short", truncated, chunkType},
        {"one byte more", longer, chunkType},
        {"a value that is not a number", notANumber, chunkType},
        {"not a chunk", good, lv2test::World_c::get().map(LV2_ATOM__String)},
    };
    for (const Case& c : cases) {
        EXPECT_NE(instance.restoreRaw(c.bytes.data(), c.bytes.size(), c.type), LV2_STATE_SUCCESS) << c.name;
        instance.run(kBlock);
        EXPECT_EQ(instance.rawState(), good) << c.name;
    }
    EXPECT_EQ(instance.restoreRaw(good.data(), good.size(), chunkType), LV2_STATE_SUCCESS);
}

// The bank chunk a synth of this process gives with the master tuning moved off its default.
std::vector<unsigned char> bankWithTuning(int tune) {
    Zelka_c synth;
    Synth::HostCallLock_c lock(synth);
    synth.open();
    synth.getSynGlo().getParameterSet()->setValue(0, SynGlo_c::kGloTune, tune);
    void* data = nullptr;
    const int size = synth.getChunk(&data, false);
    const auto* bytes = static_cast<const unsigned char*>(data);
    return size > 0 ? std::vector<unsigned char>(bytes, bytes + size) : std::vector<unsigned char>();
}

// A factory preset is a program: choosing it in the host's preset menu loads the sound and names it
// in the PROGRAM line, as the panel's program menu does, and keeps the user's settings (here the
// master tuning), which a whole-bank state would return to the defaults.
TEST(Lv2Presets, AFactoryPresetLoadsItsProgramAndKeepsTheSettings) {
    const std::vector<std::string> presets = lv2test::World_c::get().presetUris();
    ASSERT_EQ(presets.size(), 56u);
    Instance_c lv2;
    ASSERT_TRUE(lv2.ok());
    lv2.activate();
    lv2.run(kBlock);
    std::uint32_t chunkType = 0;
    lv2.rawState(&chunkType);
    const std::vector<unsigned char> bank = bankWithTuning(4321);
    ASSERT_FALSE(bank.empty());
    const std::vector<unsigned char> state = Lv2StateChunk_c::encode({}, bank.data(), bank.size());
    ASSERT_EQ(lv2.restoreRaw(state.data(), state.size(), chunkType), LV2_STATE_SUCCESS);
    ASSERT_TRUE(lv2.applyPreset(presets[16]));
    lv2.run(kBlock);

    Lv2StateChunk_c::Decoded_c decoded;
    const std::vector<unsigned char> after = lv2.rawState();
    ASSERT_EQ(Lv2StateChunk_c::decode(after.data(), after.size(), decoded), Lv2StateChunk_c::Status::kOk);
    EXPECT_FALSE(decoded.programOnly) << "the host's own state holds everything";
    Zelka_c check;
    Synth::HostCallLock_c lock(check);
    check.open();
    ASSERT_GT(check.setChunk(decoded.synthChunk, static_cast<std::intptr_t>(decoded.synthChunkSize), false), 0);
    EXPECT_EQ(check.getSynGlo().getValue(0, SynGlo_c::kGloTune), 4321);
    EXPECT_EQ(check.getCurrentProgram(), 16);
}

// The format alone: what encode writes, decode reads back; every shorter or longer piece is refused.
TEST(Lv2StateChunk, DecodeReadsWhatEncodeWroteAndNothingElse) {
    const std::vector<Lv2StateChunk_c::PortValue_c> ports = {{0, 19.0f}, {11, 1234.5f}, {66, -0.25f}};
    const std::vector<unsigned char> synthChunk = {1, 2, 3, 4, 5, 6, 7};
    const std::vector<unsigned char> bytes = Lv2StateChunk_c::encode(ports, synthChunk.data(), synthChunk.size());
    EXPECT_EQ(bytes.size(), Lv2StateChunk_c::kHeaderSize + 8 * ports.size() + synthChunk.size());
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "ZLV2");
    Lv2StateChunk_c::Decoded_c decoded;
    ASSERT_EQ(Lv2StateChunk_c::decode(bytes.data(), bytes.size(), decoded), Lv2StateChunk_c::Status::kOk);
    ASSERT_EQ(decoded.ports.size(), ports.size());
    for (std::size_t i = 0; i < ports.size(); ++i) {
        EXPECT_EQ(decoded.ports[i].parameter, ports[i].parameter);
        EXPECT_EQ(decoded.ports[i].value, ports[i].value);
    }
    ASSERT_EQ(decoded.synthChunkSize, synthChunk.size());
    EXPECT_EQ(std::memcmp(decoded.synthChunk, synthChunk.data(), synthChunk.size()), 0);
    for (std::size_t size = 0; size < bytes.size(); ++size)
        EXPECT_NE(Lv2StateChunk_c::decode(bytes.data(), size, decoded), Lv2StateChunk_c::Status::kOk) << size;
    std::vector<unsigned char> longer = bytes;
    longer.push_back(0);
    EXPECT_EQ(Lv2StateChunk_c::decode(longer.data(), longer.size(), decoded), Lv2StateChunk_c::Status::kBadSize);
    EXPECT_EQ(Lv2StateChunk_c::decode(nullptr, 100, decoded), Lv2StateChunk_c::Status::kTooShort);
    // A factory preset's program number travels with it; flags this version does not know are refused.
    const std::vector<unsigned char> preset = Lv2StateChunk_c::encode(ports, synthChunk.data(), synthChunk.size(), true, 16);
    ASSERT_EQ(Lv2StateChunk_c::decode(preset.data(), preset.size(), decoded), Lv2StateChunk_c::Status::kOk);
    EXPECT_TRUE(decoded.programOnly);
    EXPECT_EQ(decoded.factoryProgram, 16);
    ASSERT_EQ(Lv2StateChunk_c::decode(bytes.data(), bytes.size(), decoded), Lv2StateChunk_c::Status::kOk);
    EXPECT_FALSE(decoded.programOnly);
    EXPECT_EQ(decoded.factoryProgram, -1);
    for (const std::uint32_t flags : {2u, 0x100u, 0x0100'0001u}) {
        std::vector<unsigned char> odd = preset;
        std::memcpy(odd.data() + 12, &flags, sizeof flags);
        EXPECT_EQ(Lv2StateChunk_c::decode(odd.data(), odd.size(), decoded), Lv2StateChunk_c::Status::kBadHeader) << flags;
    }
}

}  // namespace

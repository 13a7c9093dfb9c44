// Programs, banks and the factory bank as a host sees them: chunks saved and restored, damaged
// chunks, program changes and the program names the host lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <strings.h>
#include <unistd.h>
#include <vector>

#include "tests/plugin/ZelkaFixture.h"

namespace zelka_test {
namespace {

constexpr float kAudible = 1e-3f;

// The factory bank beside the plug-in, as the plug-in lists it: sorted without case, extension cut.
std::vector<std::string> factoryNames() {
    const std::filesystem::path folder =
        std::filesystem::path(ZELKA_PLUGIN_PATH).parent_path() / "Zelka 3 Banks" / "ZelkaFREE";
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".fxp") == 0)
            names.push_back(name.substr(0, name.size() - 4));
    }
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
    return names;
}

// The chunk of a factory .fxp file (big-endian size at byte 56, chunk from byte 60).
std::vector<unsigned char> factoryChunk(const std::string& name) {
    const std::filesystem::path path =
        std::filesystem::path(ZELKA_PLUGIN_PATH).parent_path() / "Zelka 3 Banks" / "ZelkaFREE" / (name + ".fxp");
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return {};
    std::vector<unsigned char> bytes(4000);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    std::fclose(file);
    if (bytes.size() < 60) return {};
    const std::size_t n = (std::size_t{bytes[56]} << 24) | (std::size_t{bytes[57]} << 16) |
                          (std::size_t{bytes[58]} << 8) | std::size_t{bytes[59]};
    if (n > bytes.size() - 60) return {};
    return std::vector<unsigned char>(bytes.begin() + 60, bytes.begin() + static_cast<long>(60 + n));
}

std::int32_t wordAt(const std::vector<unsigned char>& b, std::size_t at) {
    std::uint32_t w = 0;
    for (int i = 3; i >= 0; --i) w = (w << 8) | b[at + static_cast<std::size_t>(i)];
    return static_cast<std::int32_t>(w);
}

void putWord(std::vector<unsigned char>& b, std::size_t at, std::int32_t value) {
    const auto w = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(w >> (8 * i));
}

// A tag as stored: the first character in the most significant byte of the word.
std::string tagText(std::int32_t tag) {
    const auto w = static_cast<std::uint32_t>(tag);
    return {static_cast<char>(w >> 24), static_cast<char>(w >> 16), static_cast<char>(w >> 8), static_cast<char>(w)};
}

std::int32_t tagWord(const char* text) {
    return static_cast<std::int32_t>((std::uint32_t(std::uint8_t(text[0])) << 24) | (std::uint32_t(std::uint8_t(text[1])) << 16) |
                                     (std::uint32_t(std::uint8_t(text[2])) << 8) | std::uint32_t(std::uint8_t(text[3])));
}

class ProgramTest : public ZelkaTest {
protected:
    // The system settings remember the default preset path machine-wide, and resume loads that file.
    // These tests keep their settings in a folder of their own, so that they see this build's factory
    // bank, whatever another build stored.
    static void SetUpTestSuite() {
        const char* previous = std::getenv("XDG_CONFIG_HOME");
        hadConfigHome_ = previous != nullptr;
        if (hadConfigHome_) previousConfigHome_ = previous;
        char folder[] = "/tmp/zelka-program-test-XXXXXX";
        if (mkdtemp(folder) != nullptr) {
            configHome_ = folder;
            setenv("XDG_CONFIG_HOME", folder, 1);
        }
    }
    static void TearDownTestSuite() {
        if (hadConfigHome_) setenv("XDG_CONFIG_HOME", previousConfigHome_.c_str(), 1);
        else unsetenv("XDG_CONFIG_HOME");
        std::error_code error;
        if (!configHome_.empty()) std::filesystem::remove_all(configHome_, error);
    }

    bool startOrFail() {
        if (!loadOrFail()) return false;
        zelka.start(44100.0f, 512);
        return true;
    }

    // A program change as a host makes it: effSetProgram, then an idle call that applies it.
    static void selectProgram(LoadedPlugin_c& plugin, int program) {
        plugin.setProgram(program);
        plugin.idle();
    }

    // The left channel of a held note (and its release), played from silence.
    static std::vector<float> playNote(LoadedPlugin_c& plugin, int note = 57, int blocks = 40) {
        std::vector<float> left;
        plugin.midi().noteOn(0, 0, note, 100);
        for (int b = 0; b < blocks; ++b) {
            if (b == blocks * 3 / 4) plugin.midi().noteOff(0, 0, note);
            plugin.sendMidi();
            plugin.processReplacing(512);
            const float* out = plugin.outputs().channel(0);
            left.insert(left.end(), out, out + 512);
        }
        return left;
    }

private:
    static inline bool hadConfigHome_ = false;
    static inline std::string previousConfigHome_;
    static inline std::string configHome_;
};

// A bank saved by one instance and restored into a fresh one is the same state, byte for byte, with
// the program name the user gave it.
TEST_F(ProgramTest, BankRoundTripThroughAFreshInstance) {
    if (!startOrFail()) return;
    LoadedPlugin_c& first = zelka.plugin();
    selectProgram(first, 5);
    first.setParameter(11, 0.37f);  // cutoff: an edit made after the program was loaded
    first.setProgramName("Night Drive");
    const std::vector<unsigned char> bank = first.getChunk(false);
    ASSERT_GT(bank.size(), 12u);
    const std::string name = "Night Drive";
    EXPECT_NE(std::search(bank.begin(), bank.end(), name.begin(), name.end()), bank.end()) << "name not in the bank";

    ZelkaInstance_c other;
    ASSERT_EQ(other.load(), LoadStatus::Ok);
    other.start(44100.0f, 512);
    LoadedPlugin_c& second = other.plugin();
    EXPECT_EQ(second.setChunk(bank, false), static_cast<vst::intptr>(bank.size()));
    EXPECT_EQ(second.getChunk(false), bank);
    EXPECT_FLOAT_EQ(second.getParameter(11), first.getParameter(11));
    EXPECT_EQ(second.getProgram(), 5);
    EXPECT_EQ(second.programName().text, first.programName().text);
}

// The preset chunk is the sound alone: its 20 blocks in the order of the sound's module groups,
// the instrument globals first (their tag SYG2 stored backwards: 32 47 59 53).
TEST_F(ProgramTest, PresetChunkIsTheSoundsBlocksInGroupOrder) {
    if (!startOrFail()) return;
    const std::vector<unsigned char> sound = zelka.plugin().getChunk(true);
    ASSERT_GE(sound.size(), 4u);
    EXPECT_EQ(std::vector<unsigned char>(sound.begin(), sound.begin() + 4), (std::vector<unsigned char>{0x32, 0x47, 0x59, 0x53}));
    const char* expected[] = {"SYG2", "TM01", "TM01", "VCH0", "ML02", "ML02", "ML02", "ML02", "ML01", "ML01",
                              "ML01", "ME03", "ME03", "MRG0", "GOD2", "GOD2", "VD01", "VFS0", "GCN1", "VRM1"};
    const int instances[] = {0, 0, 1, 0, 3, 4, 5, 6, 0, 1, 2, 0, 1, 0, 0, 1, 0, 0, 1, 1};
    std::size_t at = 0;
    int block = 0;
    while (at + 12 <= sound.size() && block < 20) {
        EXPECT_EQ(tagText(wordAt(sound, at)), expected[block]) << "block " << block;
        EXPECT_EQ(wordAt(sound, at + 8), instances[block]) << "block " << block;
        const std::int32_t size = wordAt(sound, at + 4);
        ASSERT_GE(size, 12) << "block " << block;
        at += static_cast<std::size_t>(size);
        ++block;
    }
    EXPECT_EQ(block, 20);
    EXPECT_EQ(at, sound.size());
}

// Damaged or hostile chunks never crash; the plug-in keeps playing afterwards.
TEST_F(ProgramTest, BadChunksLeaveAPlayingInstrument) {
    if (!startOrFail()) return;
    LoadedPlugin_c& p = zelka.plugin();
    const std::vector<unsigned char> bank = p.getChunk(false);
    const std::vector<unsigned char> sound = p.getChunk(true);
    ASSERT_GT(bank.size(), 100u);
    ASSERT_GT(sound.size(), 100u);

    auto withRecord = [](std::vector<unsigned char> bytes, std::size_t at, const char* tag, std::int32_t size,
                         std::int32_t index) {
        putWord(bytes, at, tagWord(tag));
        putWord(bytes, at + 4, size);
        putWord(bytes, at + 8, index);
        return bytes;
    };
    const std::size_t second = static_cast<std::size_t>(wordAt(bank, 4));  // the bank's second record
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        bool preset;
    };
    const Case cases[] = {
        {"bank cut in half", std::vector<unsigned char>(bank.begin(), bank.begin() + static_cast<long>(bank.size() / 2)), false},
        {"sound cut in half", std::vector<unsigned char>(sound.begin(), sound.begin() + static_cast<long>(sound.size() / 2)), true},
        {"bank of 4 bytes", std::vector<unsigned char>(bank.begin(), bank.begin() + 4), false},
        {"bank of 11 bytes", std::vector<unsigned char>(bank.begin(), bank.begin() + 11), false},
        {"sound of 11 bytes", std::vector<unsigned char>(sound.begin(), sound.begin() + 11), true},
        {"record size 0", withRecord(bank, second, "SYG1", 0, 0), false},
        {"record size 4", withRecord(bank, second, "SYG1", 4, 0), false},
        {"record size negative", withRecord(bank, second, "SYG1", -12, 0), false},
        {"record size too large", withRecord(bank, second, "SYG1", 0x7FFFFFF0, 0), false},
        {"sound record too large", withRecord(sound, 0, "SYG2", 0x40000000, 0), true},
        {"unknown bank tag", withRecord(bank, second, "XYZW", 24, 0), false},
        {"unknown sound tag", withRecord(sound, 0, "XYZW", 24, 0), true},
        {"PROG with a huge index", withRecord(bank, second, "PROG", 24, 0x7FFFFFFF), false},
    };
    auto loadAndPlay = [&](const std::vector<unsigned char>& bytes, bool preset) {
        p.setChunk(bytes, preset);
        p.idle();  // load errors are shown here
        const std::vector<float> out = playNote(p, 57, 12);
        EXPECT_GT(peak(out.data(), static_cast<int>(out.size())), kAudible);
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float x) { return std::isfinite(x); }));
        EXPECT_FALSE(p.getChunk(false).empty());
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        loadAndPlay(c.bytes, c.preset);
    }
    {
        SCOPED_TRACE("100 MB: a bank followed by garbage, then garbage as a sound");
        std::vector<unsigned char> huge(100u * 1024 * 1024, 0xFF);
        std::copy(bank.begin(), bank.end(), huge.begin());
        loadAndPlay(huge, false);
        std::fill(huge.begin(), huge.begin() + static_cast<long>(bank.size()), 0xFF);
        loadAndPlay(huge, true);
    }
    // Nothing at all, and sizes no buffer has, change nothing.
    const std::vector<unsigned char> before = p.getChunk(false);
    for (bool preset : {false, true}) {
        EXPECT_EQ(p.dispatch(vst::effSetChunk, preset ? 1 : 0, 0, nullptr), 0);
        std::vector<unsigned char> data(bank);
        EXPECT_EQ(p.dispatch(vst::effSetChunk, preset ? 1 : 0, -1, data.data()), 0);
        EXPECT_EQ(p.dispatch(vst::effSetChunk, preset ? 1 : 0, 0, data.data()), 0);
        EXPECT_EQ(p.dispatch(vst::effSetChunk, preset ? 1 : 0, vst::intptr{1} << 40, data.data()), 0);
    }
    EXPECT_EQ(p.getChunk(false), before);
}

// effSetProgram(n) and an idle call load factory program n: its number, its name and its sound.
TEST_F(ProgramTest, HostProgramChangeSelectsTheFactoryProgram) {
    const std::vector<std::string> names = factoryNames();
    ASSERT_GE(names.size(), 3u) << "the factory bank is missing beside the plug-in";
    if (!startOrFail()) return;
    LoadedPlugin_c& p = zelka.plugin();
    EXPECT_EQ(p.getProgram(), 0);
    EXPECT_EQ(p.getChunk(true), factoryChunk(names[0])) << "resume loads the first factory program";
    for (int n : {2, static_cast<int>(names.size()) - 1, 1}) {
        selectProgram(p, n);
        EXPECT_EQ(p.getProgram(), n);
        EXPECT_EQ(p.programName().text, names[static_cast<std::size_t>(n)]);
        EXPECT_EQ(p.getChunk(true), factoryChunk(names[static_cast<std::size_t>(n)])) << n;
    }
    // Past the bank's end nothing changes.
    selectProgram(p, static_cast<int>(names.size()));
    EXPECT_EQ(p.getProgram(), 1);
}

// The arrow keys a host hands over step through the presets (the editor need not be open); every
// other key is left to the host.
TEST_F(ProgramTest, ArrowKeysStepThroughThePresets) {
    if (!startOrFail()) return;
    LoadedPlugin_c& p = zelka.plugin();
    EXPECT_EQ(p.getProgram(), 0);
    EXPECT_EQ(p.dispatch(vst::effEditKeyDown, 0, vst::kVstKeyRight), 1);
    EXPECT_EQ(p.getProgram(), 1);
    EXPECT_EQ(p.dispatch(vst::effEditKeyDown, 0, vst::kVstKeyRight), 1);
    EXPECT_EQ(p.dispatch(vst::effEditKeyDown, 0, vst::kVstKeyLeft), 1);
    EXPECT_EQ(p.getProgram(), 1);
    EXPECT_EQ(p.dispatch(vst::effEditKeyDown, 'a', 0), 0);
    EXPECT_EQ(p.dispatch(vst::effEditKeyDown, 0, vst::kVstKeyUp), 0);
    EXPECT_EQ(p.dispatch(vst::effEditKeyUp, 0, vst::kVstKeyRight), 0);
    EXPECT_EQ(p.getProgram(), 1);
}

// The host's program list is the factory bank's file names, each cut to 24 bytes with its
// terminator; indexes past the bank read "unknown", indexes past 127 are refused.
TEST_F(ProgramTest, ProgramNamesListTheFactoryBank) {
    const std::vector<std::string> names = factoryNames();
    ASSERT_FALSE(names.empty());
    if (!startOrFail()) return;
    LoadedPlugin_c& p = zelka.plugin();
    for (int i = 0; i < 128; ++i) {
        const StringReply_c reply = p.programNameIndexed(i, -1, 64);
        EXPECT_EQ(reply.result, 1) << i;
        const std::string expected =
            i < static_cast<int>(names.size()) ? names[static_cast<std::size_t>(i)].substr(0, 23) : "unknown";
        EXPECT_EQ(reply.text, expected) << i;
        EXPECT_LE(reply.written, 24) << i;
    }
    EXPECT_EQ(p.programNameIndexed(128, -1, 64).result, 0);
    EXPECT_EQ(p.programNameIndexed(-1, -1, 64).result, 0);
}

// Two factory programs sound different, and a program change is heard on the next note.
TEST_F(ProgramTest, FactoryProgramsSoundDifferent) {
    const std::vector<std::string> names = factoryNames();
    ASSERT_GE(names.size(), 17u);
    if (!startOrFail()) return;
    LoadedPlugin_c& p = zelka.plugin();
    const std::vector<float> bass = playNote(p);
    selectProgram(p, 16);  // a pad
    const std::vector<float> pad = playNote(p);
    ASSERT_EQ(bass.size(), pad.size());
    EXPECT_GT(peak(bass.data(), static_cast<int>(bass.size())), kAudible);
    EXPECT_GT(peak(pad.data(), static_cast<int>(pad.size())), kAudible);
    double difference = 0.0;
    double energy = 0.0;
    for (std::size_t i = 0; i < bass.size(); ++i) {
        difference += (bass[i] - pad[i]) * static_cast<double>(bass[i] - pad[i]);
        energy += bass[i] * static_cast<double>(bass[i]);
    }
    EXPECT_GT(difference, 0.1 * energy);
}

}  // namespace
}  // namespace zelka_test

// The standalone program's parts on their own: its command line, the ring that carries ALSA's MIDI to
// the audio thread, the sequencer events turned into MIDI, and its files (the state and presets).
#include <gtest/gtest.h>

#include <alsa/asoundlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "formats/standalone/AlsaMidiInput.h"
#include "formats/standalone/MidiRing.h"
#include "formats/standalone/StandaloneOptions.h"
#include "formats/standalone/StateFile.h"

namespace {

// Pops until the ring is empty and copies the first size bytes of each message, so the result
// keeps the ring's order and an empty ring gives an empty vector.
std::vector<std::vector<std::uint8_t>> drain(MidiRing_c& ring) {
    std::vector<std::vector<std::uint8_t>> messages;
    MidiRing_c::Message_c m;
    while (ring.pop(m)) messages.emplace_back(m.bytes, m.bytes + m.size);
    return messages;
}

// Each case lists only the arguments after the program name, along with the fields expected on
// success or the exact error text on failure.
TEST(StandaloneOptionsTest, ReadsEveryOptionAndRefusesWhatItDoesNotKnow) {
    struct Case {
        std::vector<const char*> args;
        bool ok;
        bool headless;
        bool connect;
        std::string connectName;
        int program;
        std::string fxp;
        std::string error;
    };
    const Case cases[] = {
        {{}, true, false, false, "", -1, "", ""},
        {{"--headless"}, true, true, false, "", -1, "", ""},
        {{"--connect"}, true, false, true, "", -1, "", ""},
        {{"--connect", "--headless"}, true, true, true, "", -1, "", ""},
        {{"--connect", "Keystation"}, true, false, true, "Keystation", -1, "", ""},
        {{"--connect=nano Key"}, true, false, true, "nano Key", -1, "", ""},
        {{"--program", "0"}, true, false, false, "", 0, "", ""},
        {{"--program=127", "--fxp", "a.fxp"}, true, false, false, "", 127, "a.fxp", ""},
        {{"--fxp=/x/y z.fxp"}, true, false, false, "", -1, "/x/y z.fxp", ""},
        {{"--program", "128"}, false, false, false, "", -1, "", "--program takes a program number from 0 to 127, not \"128\""},
        {{"--program", "-1"}, false, false, false, "", -1, "", "--program takes a program number from 0 to 127, not \"-1\""},
        {{"--program", "3x"}, false, false, false, "", -1, "", "--program takes a program number from 0 to 127, not \"3x\""},
        {{"--program"}, false, false, false, "", -1, "", "--program needs a value"},
        {{"--fxp"}, false, false, false, "", -1, "", "--fxp needs a value"},
        {{"--fxp="}, false, false, false, "", -1, "", "--fxp needs a value"},
        {{"-x"}, false, false, false, "", -1, "", "unknown option \"-x\" (zelka --help lists the options)"},
    };
    // The options are parsed again for each case, so no case sees what an earlier case set.
    for (const Case& c : cases) {
        // The parser is given a real argv, with the program name first, exactly as main receives
        // it.
        std::vector<const char*> argv{"zelka"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        StandaloneOptions_c options;
        std::string error;
        const bool ok = options.parse(static_cast<int>(argv.size()), argv.data(), error);
        // Failures are labelled by the first argument, which is enough to tell the cases apart.
        const std::string which = c.args.empty() ? "(nothing)" : c.args.front();
        EXPECT_EQ(ok, c.ok) << which;
        EXPECT_EQ(error, c.error) << which;
        // On failure only the result and the error text are compared; the fields are left
        // unchecked.
        if (!ok) continue;
        EXPECT_EQ(options.headless, c.headless) << which;
        EXPECT_EQ(options.connect, c.connect) << which;
        EXPECT_EQ(options.connectName, c.connectName) << which;
        EXPECT_EQ(options.program, c.program) << which;
        EXPECT_EQ(options.fxpPath, c.fxp) << which;
    }
    // clientName has no column in the case table, so --name is checked on its own here.
    StandaloneOptions_c named;
    std::string error;
    const char* argv[] = {"zelka", "--name", "Zelka Two"};
    ASSERT_TRUE(named.parse(3, argv, error));
    EXPECT_EQ(named.clientName, "Zelka Two");
}

TEST(MidiRingTest, MessageSizesFollowTheirStatusBytes) {
    // Pairs follow the MIDI standard. Channel messages 0x8n to 0xBn and 0xEn take three bytes, and
    // 0xCn and 0xDn take two. Of the system common messages, 0xF1 and 0xF3 take two bytes, 0xF2
    // takes three and 0xF6 takes one. Real-time messages take one byte. Data bytes (below 0x80),
    // the undefined statuses (0xF4, 0xF5, 0xF9, 0xFD) and system exclusive (0xF0, 0xF7) give 0,
    // meaning they are not carried.
    const std::pair<int, int> sizes[] = {
        {0x00, 0}, {0x7F, 0}, {0x80, 3}, {0x9F, 3}, {0xA0, 3}, {0xB5, 3}, {0xC0, 2}, {0xDF, 2}, {0xE0, 3},
        {0xF0, 0}, {0xF1, 2}, {0xF2, 3}, {0xF3, 2}, {0xF4, 0}, {0xF5, 0}, {0xF6, 1}, {0xF7, 0}, {0xF8, 1},
        {0xF9, 0}, {0xFA, 1}, {0xFB, 1}, {0xFC, 1}, {0xFD, 0}, {0xFE, 1}, {0xFF, 1},
    };
    for (const auto& [status, size] : sizes)
        EXPECT_EQ(MidiRing_c::messageSize(static_cast<std::uint8_t>(status)), size) << std::hex << status;
}

TEST(MidiRingTest, KeepsOrderAndDropsWhatDoesNotFit) {
    auto ring = std::make_unique<MidiRing_c>();
    const std::uint8_t note[] = {0x90, 60, 100};
    // Pushes with a size of 0 or 4 are refused. They are not counted in dropped(), which is 1
    // after the single full-ring refusal below.
    EXPECT_FALSE(ring->push(note, 0));
    EXPECT_FALSE(ring->push(note, 4));
    for (std::uint32_t i = 0; i < MidiRing_c::kCapacity; ++i) {
        // The index is spread over two 7-bit data bytes, so each message can be told apart when
        // drained; for example, i = 200 gives {0x90, 72, 1}.
        const std::uint8_t bytes[] = {0x90, static_cast<std::uint8_t>(i & 0x7F), static_cast<std::uint8_t>(i >> 7)};
        ASSERT_TRUE(ring->push(bytes, 3));
    }
    // The ring holds exactly kCapacity messages, and the one after that is refused.
    EXPECT_FALSE(ring->push(note, 3));
    EXPECT_EQ(ring->dropped(), 1u);
    const auto messages = drain(*ring);
    ASSERT_EQ(messages.size(), MidiRing_c::kCapacity);
    for (std::uint32_t i = 0; i < MidiRing_c::kCapacity; ++i)
        EXPECT_EQ(messages[i], (std::vector<std::uint8_t>{0x90, static_cast<std::uint8_t>(i & 0x7F),
                                                          static_cast<std::uint8_t>(i >> 7)}));
    // Once the ring has been drained, its space is used again, and a two-byte message comes back
    // with size 2.
    const std::uint8_t program[] = {0xC3, 5};
    ASSERT_TRUE(ring->push(program, 2));
    EXPECT_EQ(drain(*ring), (std::vector<std::vector<std::uint8_t>>{{0xC3, 5}}));
}

// One thread pushes as the ALSA reader does, another pops as the audio thread does: every message
// arrives once, in order (run under ThreadSanitizer too).
TEST(MidiRingTest, CarriesMessagesFromOneThreadToAnother) {
    // The ring is shared by reference between the producer lambda and this thread; the only things
    // passed through it are messages.
    auto ring = std::make_unique<MidiRing_c>();
    constexpr int kMessages = 200000;
    std::thread producer([&] {
        // i advances only when a push succeeds, so a full ring makes the producer retry the same
        // message instead of skipping it.
        for (int i = 0; i < kMessages;) {
            // Both sides mask the counter to 14 bits, so message 16384 carries the same bytes as
            // message 0.
            const std::uint8_t bytes[] = {0xB0, static_cast<std::uint8_t>(i & 0x7F), static_cast<std::uint8_t>((i >> 7) & 0x7F)};
            if (ring->push(bytes, 3)) ++i;
            else std::this_thread::yield();
        }
    });
    int next = 0;
    bool inOrder = true;
    // The loop ends only after every message has been popped, so join does not wait on a producer
    // that is stuck behind a full ring.
    while (next < kMessages) {
        MidiRing_c::Message_c m;
        if (!ring->pop(m)) {
            std::this_thread::yield();
            continue;
        }
        // The first mismatch sticks in one flag, so the test reports once rather than once per
        // message.
        inOrder = inOrder && m.size == 3 && m.bytes[1] == (next & 0x7F) && m.bytes[2] == ((next >> 7) & 0x7F);
        ++next;
    }
    producer.join();
    EXPECT_TRUE(inOrder);
}

// Sequencer events as a keyboard, a controller box or a sequencer sends them, turned into the MIDI
// messages the synth takes.
TEST(AlsaMidiInputTest, TurnsSequencerEventsIntoMidiMessages) {
    snd_midi_event_t* decoder = nullptr;
    // The decoder's buffer holds 256 bytes.
    ASSERT_EQ(snd_midi_event_new(256, &decoder), 0);
    // Running status is turned off, so every message starts with its own status byte. Without
    // this, the second controller message of the 14-bit case would come out without 0xB0.
    snd_midi_event_no_status(decoder, 1);
    auto event = [](snd_seq_event_type_t type) {
        snd_seq_event_t e{};
        e.type = type;
        return e;
    };
    struct Case {
        const char* what;
        snd_seq_event_t event;
        std::vector<std::vector<std::uint8_t>> messages;
    };
    std::vector<Case> cases;
    snd_seq_event_t e = event(SND_SEQ_EVENT_NOTEON);
    // The fields are channel, note, velocity, off velocity and duration, so channel 3 gives status
    // 0x93.
    e.data.note = {3, 60, 100, 0, 0};
    cases.push_back({"note on", e, {{0x93, 60, 100}}});
    e = event(SND_SEQ_EVENT_NOTEOFF);
    e.data.note = {0, 61, 64, 0, 0};
    cases.push_back({"note off", e, {{0x80, 61, 64}}});
    e = event(SND_SEQ_EVENT_CONTROLLER);
    e.data.control.channel = 1;
    e.data.control.param = 74;
    e.data.control.value = 99;
    cases.push_back({"controller", e, {{0xB1, 74, 99}}});
    e = event(SND_SEQ_EVENT_PGMCHANGE);
    e.data.control.channel = 0;
    e.data.control.value = 8;
    cases.push_back({"program change", e, {{0xC0, 8}}});
    e = event(SND_SEQ_EVENT_PITCHBEND);
    e.data.control.channel = 0;
    // ALSA's bend value is centred on 0. Adding 8192 gives MIDI's 0 to 16383, sent as the low 7
    // bits first: -8192 becomes 0 and gives {0, 0}, and 8191 becomes 16383 and gives {0x7F, 0x7F}.
    e.data.control.value = -8192;
    cases.push_back({"pitch bend down", e, {{0xE0, 0, 0}}});
    e.data.control.value = 8191;
    cases.push_back({"pitch bend up", e, {{0xE0, 0x7F, 0x7F}}});
    e = event(SND_SEQ_EVENT_CHANPRESS);
    e.data.control.channel = 2;
    e.data.control.value = 50;
    cases.push_back({"channel pressure", e, {{0xD2, 50}}});
    e = event(SND_SEQ_EVENT_CONTROL14);
    e.data.control.channel = 0;
    e.data.control.param = 1;
    // The value is 8197 = 64 × 128 + 5. It goes out as two controller messages: the high 7 bits
    // (64) on controller 1 and the low 7 bits (5) on controller 1 + 32 = 33.
    e.data.control.value = (64 << 7) | 5;
    cases.push_back({"14-bit controller", e, {{0xB0, 1, 64}, {0xB0, 33, 5}}});
    cases.push_back({"reset", event(SND_SEQ_EVENT_RESET), {{0xFF}}});
    cases.push_back({"clock", event(SND_SEQ_EVENT_CLOCK), {{0xF8}}});
    unsigned char sysex[] = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
    e = event(SND_SEQ_EVENT_SYSEX);
    e.flags = SND_SEQ_EVENT_LENGTH_VARIABLE;
    e.data.ext.len = sizeof sysex;
    e.data.ext.ptr = sysex;
    // System exclusive produces no message and decode returns 0, which matches the zero size the
    // ring gives 0xF0.
    cases.push_back({"system exclusive (not taken)", e, {}});
    cases.push_back({"port subscribed (no MIDI)", event(SND_SEQ_EVENT_PORT_SUBSCRIBED), {}});
    for (const Case& c : cases) {
        // Each case gets a fresh ring, so drain returns only what that one event produced.
        MidiRing_c ring;
        // decode returns the number of messages it pushed, and that count is checked against what
        // was actually drained.
        const int pushed = AlsaMidiInput_c::decode(decoder, c.event, ring);
        EXPECT_EQ(pushed, static_cast<int>(c.messages.size())) << c.what;
        EXPECT_EQ(drain(ring), c.messages) << c.what;
    }
    snd_midi_event_free(decoder);
}

class StateFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place and creates the folder, so the pattern has to be a
        // writable array rather than a string literal.
        char pattern[] = "/tmp/zelka-state-XXXXXX";
        folder_ = ::mkdtemp(pattern);
    }
    // Removes the whole folder, including subfolders that the tests create and the files moved
    // aside.
    void TearDown() override { std::filesystem::remove_all(folder_); }
    void write(const std::string& path, const std::vector<unsigned char>& bytes) {
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before anything reads it.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
    }
    std::string folder_;
};

TEST_F(StateFileTest, TheStateGoesIntoABankFileAndComesBackWhole) {
    std::vector<unsigned char> chunk(5000);
    // The bytes run i × 7 mod 256, so a shift or a lost byte anywhere in the chunk changes the
    // comparison.
    for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<unsigned char>(i * 7);
    // Neither subfolder exists yet, so a successful write shows that writeBank creates the missing
    // folders.
    const std::string path = StateFile_c::pathIn(folder_ + "/deeper/still");
    std::string error;
    ASSERT_TRUE(StateFile_c::writeBank(path, chunk.data(), static_cast<int>(chunk.size()), 3120, 128, error)) << error;
    std::vector<unsigned char> back;
    // missing starts out true so that readBank is seen to clear it when the file exists.
    bool missing = true;
    ASSERT_TRUE(StateFile_c::readBank(path, back, missing, error)) << error;
    EXPECT_FALSE(missing);
    EXPECT_EQ(back, chunk);
    // A standard bank file: the header a host reads.
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // These follow the standard bank layout: seven 4-byte fields and 128 reserved bytes make 156
    // bytes, then the 4-byte chunk size makes 160, and the chunk follows.
    ASSERT_EQ(bytes.size(), 160u + chunk.size());
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "CcnK");
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 12), "FBCh");
    EXPECT_EQ(std::string(bytes.begin() + 16, bytes.begin() + 20), "KrZf");
    // No temporary file stays behind.
    int files = 0;
    for ([[maybe_unused]] const auto& f : std::filesystem::directory_iterator(folder_ + "/deeper/still")) ++files;
    // Exactly one entry remains in the folder after the write, and that entry is the bank.
    EXPECT_EQ(files, 1);
}

TEST_F(StateFileTest, EachClientNameKeepsAStateOfItsOwn) {
    const std::pair<const char*, const char*> names[] = {
        {"Zelka", "/f/zelka-standalone.fxb"},
        {"", "/f/zelka-standalone.fxb"},
        {"Zelka Two", "/f/zelka-standalone-Zelka Two.fxb"},
        {"a/b\nc", "/f/zelka-standalone-a_b_c.fxb"},
    };
    // Both "Zelka" and the empty name map to the plain file name. Any other name is added after a
    // dash; '/' and the newline become '_', while the space is kept.
    for (const auto& [name, path] : names) EXPECT_EQ(StateFile_c::pathIn("/f", name), path) << name;
}

TEST_F(StateFileTest, AStateThatIsNotOursIsRefusedWithTheReason) {
    std::vector<unsigned char> chunk(64, 1);
    // The chunk size is stored big-endian in bytes 156 to 159, and here it is 64 = 0x40, all in
    // byte 159.
    const std::vector<unsigned char> good = StateFile_c::bankBytes(chunk.data(), 64, 1, 128);
    auto changed = [&](std::size_t at, unsigned char value) {
        std::vector<unsigned char> b = good;
        b[at] = value;
        return b;
    };
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        std::string reason;
    };
    const Case cases[] = {
        {"empty", {}, "it is not a bank file of ours"},
        {"a preset", changed(9, 'P'), "it is not a bank file of ours"},
        {"another instrument's", changed(16, 'X'), "it belongs to another instrument"},
        {"cut short", std::vector<unsigned char>(good.begin(), good.end() - 1), "it is cut short or damaged"},
        {"a chunk of nothing", changed(159, 0), "it is cut short or damaged"},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> out;
        std::string error;
        EXPECT_FALSE(StateFile_c::parseBank(c.bytes, out, error)) << c.what;
        EXPECT_EQ(error, c.reason) << c.what;
    }
    std::vector<unsigned char> out;
    bool missing = false;
    std::string error;
    // When the file is absent, readBank fails and sets missing, which tells a first start apart
    // from a damaged state.
    EXPECT_FALSE(StateFile_c::readBank(folder_ + "/none.fxb", out, missing, error));
    EXPECT_TRUE(missing);
    // An unreadable state is kept under a new name, never lost.
    const std::string path = folder_ + "/state.fxb";
    write(path, changed(16, 'X'));
    // The file is renamed in place. The new name keeps the old one and adds ".bad-" and a suffix,
    // and an empty result would mean nothing was moved.
    const std::string aside = StateFile_c::keepAside(path);
    ASSERT_FALSE(aside.empty());
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(std::filesystem::exists(aside));
    EXPECT_NE(aside.find("state.fxb.bad-"), std::string::npos);
}

TEST_F(StateFileTest, PresetFilesAreReadAsTheirSoundOrRefusedWithTheReason) {
    std::vector<unsigned char> sound;
    std::string error;
    ASSERT_TRUE(StateFile_c::readPreset(std::string(ZELKA_FACTORY_BANK) + "/06 Growl Bass.fxp", sound, error)) << error;
    EXPECT_GT(sound.size(), 100u);
    // This follows the opaque preset layout: a 56-byte header, then the big-endian chunk size in
    // bytes 56 to 59 (set to 8 through byte 59), then 8 bytes of chunk.
    std::vector<unsigned char> preset(60 + 8, 0);
    std::memcpy(preset.data(), "CcnK", 4);
    std::memcpy(preset.data() + 8, "FPCh", 4);
    std::memcpy(preset.data() + 16, "KrZf", 4);
    preset[59] = 8;
    auto variant = [&](std::size_t at, const char* text) {
        std::vector<unsigned char> b = preset;
        // Only the text's own bytes are copied, without the terminating NUL, so the bytes next to
        // it stay unchanged.
        std::memcpy(b.data() + at, text, std::strlen(text));
        return b;
    };
    const std::string path = folder_ + "/p.fxp";
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        std::string says;
    };
    const Case cases[] = {
        {"a sound", preset, ""},
        {"text", {'h', 'e', 'l', 'l', 'o'}, " is not a preset file (.fxp)"},
        {"a bank", variant(8, "FBCh"), " is a bank file (.fxb), not a preset (.fxp)"},
        {"a parameter list", variant(8, "FxCk"), " holds a list of parameter values, not a Zelka sound"},
        {"another instrument's", variant(16, "abcd"), " is a preset of another instrument"},
        {"cut short", std::vector<unsigned char>(preset.begin(), preset.end() - 1), " is cut short or damaged"},
        {"a header alone", std::vector<unsigned char>(preset.begin(), preset.begin() + 40), " is cut short"},
    };
    for (const Case& c : cases) {
        // The same path is overwritten for each case.
        write(path, c.bytes);
        const bool ok = StateFile_c::readPreset(path, sound, error);
        EXPECT_EQ(ok, c.says.empty()) << c.what;
        // Errors start with the path. On success, sound holds just the 8-byte chunk, replacing the
        // larger factory sound read earlier.
        if (!ok) EXPECT_EQ(error, path + c.says) << c.what;
        else EXPECT_EQ(sound.size(), 8u) << c.what;
    }
}

}  // namespace

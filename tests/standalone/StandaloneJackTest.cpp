// The standalone program on a JACK server with the dummy driver: it starts headless, plays what comes
// through JACK exactly as the plug-in plays the same events, follows a program change, keeps its sound
// over a SIGTERM, loads a preset and a program at start, connects ports by name, and says in plain
// words what keeps it from starting.
#include <gtest/gtest.h>

#include <jack/jack.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/standalone/StandaloneFixture.h"

namespace {

using Batch = JackTestRig::Batch;

std::vector<std::uint8_t> noteOn(int key, int velocity = 100) {
    return {0x90, static_cast<std::uint8_t>(key), static_cast<std::uint8_t>(velocity)};
}
std::vector<std::uint8_t> noteOff(int key) { return {0x80, static_cast<std::uint8_t>(key), 0}; }
std::vector<std::uint8_t> controller(int number, int value) {
    return {0xB0, static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(value)};
}
std::vector<std::uint8_t> programChange(int program) { return {0xC0, static_cast<std::uint8_t>(program)}; }

// A phrase that reaches the block edges: notes on the last frame of a cycle and on the first of the
// next, an eight-note chord spread over odd offsets, pitch bend, the modulation wheel and the pedal.
Batch phrase(std::uint32_t block) {
    Batch b;
    b.push_back({100, noteOn(60)});
    b.push_back({block - 1, noteOn(64, 90)});
    b.push_back({block, noteOn(67, 80)});
    b.push_back({5000, {0xE0, 0x00, 0x50}});
    b.push_back({7001, controller(1, 90)});
    b.push_back({9000, controller(64, 127)});
    b.push_back({12000, noteOff(60)});
    b.push_back({12000, noteOff(64)});
    b.push_back({12003, noteOff(67)});
    b.push_back({20000, controller(64, 0)});
    b.push_back({20000, {0xE0, 0x00, 0x40}});
    for (int i = 0; i < 8; ++i) b.push_back({30000 + 37u * static_cast<std::uint32_t>(i), noteOn(48 + 3 * i, 70 + 5 * i)});
    for (int i = 0; i < 8; ++i) b.push_back({70000 + 11u * static_cast<std::uint32_t>(i), noteOff(48 + 3 * i)});
    return b;
}
constexpr std::uint32_t kPhraseFrames = 96000;

// A few notes, for the sound of a program.
Batch notes() {
    Batch b;
    b.push_back({500, noteOn(57, 110)});
    b.push_back({700, noteOn(64, 90)});
    b.push_back({20000, noteOff(57)});
    b.push_back({20001, noteOff(64)});
    return b;
}
constexpr std::uint32_t kNotesFrames = 48000;

class StandaloneJackTest : public StandaloneFixture {};

TEST_F(StandaloneJackTest, HeadlessPlaysWhatComesThroughJackAsThePluginDoes) {
    auto zelka = startRunning({"--headless"});
    EXPECT_TRUE(zelka->waitForOutput("program 0 \"01 Round Bass\"")) << zelka->output();
    openRig();
    const Batch events = phrase(rig().bufferSize());
    rig().startRecording(kPhraseFrames);
    const std::uint32_t base = rig().play(events);
    ASSERT_NE(base, UINT32_MAX) << "the phrase was not played";
    ASSERT_TRUE(rig().waitRecorded(kPhraseFrames));
    expectSameAsPlugin(ReferenceStart{}, at(base, events), kPhraseFrames);
    zelka->signal(SIGTERM);
    EXPECT_EQ(zelka->waitExit(), 0) << zelka->output();
}

// The server's buffer size changes while the program runs: the program takes the new size (and says
// so) and plays in blocks of it, as the plug-in does with that size.
TEST_F(StandaloneJackTest, FollowsTheServersBufferSize) {
    auto zelka = startRunning({"--headless"});
    openRig();
    ASSERT_EQ(rig().bufferSize(), 256u);
    jack_status_t status{};
    jack_client_t* control = jack_client_open("test-control", JackNoStartServer, &status);
    ASSERT_NE(control, nullptr);
    ASSERT_EQ(jack_set_buffer_size(control, 1024), 0);
    jack_client_close(control);
    ASSERT_TRUE(zelka->waitForOutput("the server now runs at 48000 Hz, 1024 frames")) << zelka->output();
    ASSERT_EQ(rig().bufferSize(), 1024u);
    const Batch events = phrase(rig().bufferSize());
    rig().startRecording(kPhraseFrames);
    const std::uint32_t base = rig().play(events);
    ASSERT_NE(base, UINT32_MAX);
    ASSERT_TRUE(rig().waitRecorded(kPhraseFrames));
    ReferenceStart start;
    start.startBlockSize = 256;
    expectSameAsPlugin(start, at(base, events), kPhraseFrames);
    zelka->signal(SIGTERM);
    EXPECT_EQ(zelka->waitExit(), 0) << zelka->output();
}

// A program change by MIDI takes effect (the program says so) and the sound follows it. After a
// SIGTERM (exit status 0) the state is saved, and a second start plays that sound again: the program
// chosen, with the controller's change on top.
TEST_F(StandaloneJackTest, FollowsAProgramChangeAndKeepsTheSoundOverASigterm) {
    ReferenceStart changed;
    changed.setup = {{0, programChange(8)}};
    const Batch cutoff{{0, controller(80, 30)}};
    {
        auto zelka = startRunning({"--headless"});
        openRig();
        rig().startRecording(kNotesFrames * 2);
        ASSERT_NE(rig().play(changed.setup), UINT32_MAX);
        ASSERT_TRUE(zelka->waitForOutput("program 8 \"09 Saw Lead\"")) << zelka->output();
        // The controller, then the notes half a second later.
        Batch played = cutoff;
        for (JackTestRig::Event e : notes()) {
            e.frame += 24000;
            played.push_back(e);
        }
        const std::uint32_t base = rig().play(played);
        ASSERT_NE(base, UINT32_MAX);
        ASSERT_TRUE(rig().waitRecorded(kNotesFrames * 2));
        expectSameAsPlugin(changed, at(base, played), kNotesFrames * 2);
        zelka->signal(SIGTERM);
        EXPECT_EQ(zelka->waitExit(), 0) << zelka->output();
    }
    ReferenceStart restored;
    bool missing = false;
    std::string error;
    ASSERT_TRUE(StateFile_c::readBank(stateFile(), restored.bank, missing, error)) << error;

    auto zelka = startRunning({"--headless"});
    EXPECT_TRUE(zelka->waitForOutput("program 8 \"09 Saw Lead\"")) << zelka->output();
    openRig();
    rig().startRecording(kNotesFrames);
    const std::uint32_t base = rig().play(notes());
    ASSERT_NE(base, UINT32_MAX);
    ASSERT_TRUE(rig().waitRecorded(kNotesFrames));
    // What the plug-in plays from the same state; and that is the program with the controller's change
    // (the stored values keep fewer digits than a controller's: the last bits may differ).
    expectSameAsPlugin(restored, at(base, notes()), kNotesFrames);
    ReferenceStart played = changed;
    played.setup.insert(played.setup.end(), cutoff.begin(), cutoff.end());
    expectSameAsPlugin(played, at(base, notes()), kNotesFrames, 1e-3f);
    zelka->signal(SIGINT);
    EXPECT_EQ(zelka->waitExit(), 0) << zelka->output();
}

// The JACK transport's tempo (a timebase master's bar-beat-tick position) reaches the synth: a program
// that counts its envelopes and LFO in note values plays as the plug-in does at that tempo in its host.
TEST_F(StandaloneJackTest, TakesTheTempoFromTheJackTransport) {
    rig_ = std::make_unique<JackTestRig>();
    std::string error;
    ASSERT_TRUE(rig().open(error)) << error;
    ASSERT_TRUE(rig().tellTempo(90.0));
    auto zelka = startRunning({"--headless", "--program", "49"});
    EXPECT_TRUE(zelka->waitForOutput("program 49 \"50 Synced Swell\"")) << zelka->output();
    ASSERT_TRUE(rig().connect("Zelka", error)) << error;
    Batch chord;
    for (int k : {48, 55, 60, 64}) chord.push_back({300, noteOn(k, 100)});
    for (int k : {48, 55, 60, 64}) chord.push_back({60000, noteOff(k)});
    rig().startRecording(kPhraseFrames);
    const std::uint32_t base = rig().play(chord);
    ASSERT_NE(base, UINT32_MAX);
    ASSERT_TRUE(rig().waitRecorded(kPhraseFrames));
    ReferenceStart start;
    start.program = 49;
    start.tempo = 90.0;
    expectSameAsPlugin(start, at(base, chord), kPhraseFrames);
    // At the tempo the synth assumes without one, it sounds otherwise: the tempo made the difference.
    start.tempo = 0.0;
    const ReferenceRender untimed = renderReference(start, at(base, chord), static_cast<int>(rig().sampleRate()),
                                                    static_cast<int>(rig().bufferSize()), kPhraseFrames);
    EXPECT_GT(compareRenders(rig().left(), rig().right(), untimed.left, untimed.right, kPhraseFrames, 1e-3f).largest,
              1e-2f);
    zelka->signal(SIGTERM);
    EXPECT_EQ(zelka->waitExit(), 0) << zelka->output();
}

// --program chooses a program of the bank; --fxp loads a preset file's sound after it.
TEST_F(StandaloneJackTest, ProgramAndPresetFileAtStart) {
    const std::string growl = std::string(ZELKA_FACTORY_BANK) + "/06 Growl Bass.fxp";
    auto zelka = startRunning({"--headless", "--program", "12", "--fxp", growl});
    EXPECT_TRUE(zelka->waitForOutput("program 12 \"13 Fifth Lead\"")) << zelka->output();
    openRig();
    rig().startRecording(kNotesFrames);
    const std::uint32_t base = rig().play(notes());
    ASSERT_NE(base, UINT32_MAX);
    ASSERT_TRUE(rig().waitRecorded(kNotesFrames));
    ReferenceStart start;
    start.program = 12;
    std::string error;
    ASSERT_TRUE(StateFile_c::readPreset(growl, start.preset, error)) << error;
    expectSameAsPlugin(start, at(base, notes()), kNotesFrames);
    zelka->signal(SIGTERM);
    EXPECT_EQ(zelka->waitExit(), 0) << zelka->output();
}

// --connect NAME: the outputs go to the system's playback ports and the MIDI source named like NAME
// to the input; a name that matches nothing is told, with the sources there are.
TEST_F(StandaloneJackTest, ConnectsThePortsByName) {
    rig_ = std::make_unique<JackTestRig>();
    std::string error;
    ASSERT_TRUE(rig().open(error)) << error;
    auto zelka = startRunning({"--headless", "--connect", "TEST-PLAYER"});
    EXPECT_TRUE(zelka->waitForOutput("MIDI from test-player:midi_out")) << zelka->output();
    jack_status_t status{};
    jack_client_t* look = jack_client_open("test-look", JackNoStartServer, &status);
    ASSERT_NE(look, nullptr);
    auto connections = [&](const char* port) {
        std::vector<std::string> names;
        jack_port_t* p = jack_port_by_name(look, port);
        if (p == nullptr) return names;
        if (const char** list = jack_port_get_all_connections(look, p)) {
            for (int i = 0; list[i] != nullptr; ++i) names.emplace_back(list[i]);
            jack_free(list);
        }
        return names;
    };
    EXPECT_EQ(connections("Zelka:midi_in"), std::vector<std::string>{"test-player:midi_out"});
    EXPECT_EQ(connections("Zelka:out_left"), std::vector<std::string>{"system:playback_1"});
    EXPECT_EQ(connections("Zelka:out_right"), std::vector<std::string>{"system:playback_2"});
    zelka->signal(SIGTERM);
    EXPECT_EQ(zelka->waitExit(), 0) << zelka->output();

    auto unmatched = startRunning({"--headless", "--connect=no-such-keyboard"});
    EXPECT_TRUE(unmatched->waitForOutput("no MIDI source has \"no-such-keyboard\" in its name")) << unmatched->output();
    EXPECT_TRUE(unmatched->waitForOutput("test-player:midi_out (JACK)")) << unmatched->output();
    EXPECT_TRUE(connections("Zelka:midi_in").empty());
    unmatched->signal(SIGTERM);
    EXPECT_EQ(unmatched->waitExit(), 0) << unmatched->output();
    jack_client_close(look);
}

// The server stops under the running program (PipeWire restarted, jackd ended): the program says so,
// keeps the state and ends with status 1.
TEST_F(StandaloneJackTest, AServerThatStopsEndsTheProgramWithTheStateSaved) {
    auto zelka = startRunning({"--headless"});
    server_.reset();
    EXPECT_EQ(zelka->waitExit(), 1) << zelka->output();
    EXPECT_NE(zelka->output().find("zelka: the JACK server stopped"), std::string::npos) << zelka->output();
    std::vector<unsigned char> chunk;
    bool missing = false;
    std::string error;
    EXPECT_TRUE(StateFile_c::readBank(stateFile(), chunk, missing, error)) << error;
}

// Started through PATH (a link in a folder of programs, argv[0] the bare name), the program finds the
// factory bank beside its real file.
TEST_F(StandaloneJackTest, FindsItsFactoryBankWhenStartedThroughPath) {
    std::filesystem::create_directories(folder_ + "/bin");
    const std::string link = folder_ + "/bin/zelka";
    std::filesystem::create_symlink(ZELKA_STANDALONE_PATH, link);
    auto zelka = startZelka({"--headless"}, {{"PATH", folder_ + "/bin:/usr/bin:/bin"}}, link, "zelka");
    EXPECT_TRUE(zelka->waitForOutput("program 0 \"01 Round Bass\"")) << zelka->output();
    zelka->signal(SIGTERM);
    EXPECT_EQ(zelka->waitExit(), 0) << zelka->output();
}

// A state file it cannot read is told about and kept under another name; the program starts with the
// factory sound and its quit saves a good state beside the kept one.
TEST_F(StandaloneJackTest, AStateItCannotReadIsKeptAsideNotOverwritten) {
    std::filesystem::create_directories(configHome() + "/Morvane");
    std::ofstream(stateFile()) << "not a state";
    auto zelka = startRunning({"--headless"});
    EXPECT_TRUE(zelka->waitForOutput(stateFile() + " does not hold a Zelka state: it is not a bank file of ours; "
                                     "starting with the factory sound (the file is kept as " + stateFile() + ".bad-"))
        << zelka->output();
    EXPECT_TRUE(zelka->waitForOutput("program 0 \"01 Round Bass\"")) << zelka->output();
    zelka->signal(SIGTERM);
    EXPECT_EQ(zelka->waitExit(), 0) << zelka->output();
    std::vector<unsigned char> chunk;
    bool missing = false;
    std::string error;
    EXPECT_TRUE(StateFile_c::readBank(stateFile(), chunk, missing, error)) << error;
    int kept = 0;
    for (const auto& f : std::filesystem::directory_iterator(configHome() + "/Morvane"))
        if (f.path().filename().string().rfind("zelka-standalone.fxb.bad-", 0) == 0) {
            ++kept;
            std::ifstream in(f.path());
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "not a state");
        }
    EXPECT_EQ(kept, 1);
}

// What keeps the program from starting is told in plain words, with the exit status.
TEST_F(StandaloneJackTest, SaysWhatKeepsItFromStarting) {
    const std::string missing = folder_ + "/missing.fxp";
    const std::string notPreset = folder_ + "/text.fxp";
    std::ofstream(notPreset) << "not a preset";
    const std::string bank = folder_ + "/bank.fxb";
    {
        std::vector<unsigned char> chunk(100, 7);
        const std::vector<unsigned char> bytes = StateFile_c::bankBytes(chunk.data(), 100, 1, 128);
        std::ofstream(bank, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
    }
    struct Case {
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        int status;
        std::string says;
    };
    const Case cases[] = {
        {{"--headless", "--program", "99"}, {}, 1, "there is no program 99: the bank"},
        {{"--headless", "--program", "200"}, {}, 2, "--program takes a program number from 0 to 127"},
        {{"--headless", "--fxp", missing}, {}, 1, "cannot read " + missing + ": No such file or directory"},
        {{"--headless", "--fxp", notPreset}, {}, 1, notPreset + " is not a preset file (.fxp)"},
        {{"--headless", "--fxp", bank}, {}, 1, bank + " is a bank file (.fxb), not a preset (.fxp)"},
        {{"--headless"}, {{"JACK_DEFAULT_SERVER", "zelka-test-no-such-server"}}, 1,
         "no JACK server named \"zelka-test-no-such-server\" is running. Start JACK"},
        {{"--headless", "--loud"}, {}, 2, "unknown option \"--loud\""},
        {{}, {}, 1, "there is no X display for the panel (DISPLAY is not set); run \"zelka --headless\""},
    };
    for (const Case& c : cases) {
        auto zelka = startZelka(c.args, c.env);
        EXPECT_EQ(zelka->waitExit(), c.status) << zelka->output();
        EXPECT_NE(zelka->output().find(c.says), std::string::npos) << zelka->output();
    }
}

}  // namespace

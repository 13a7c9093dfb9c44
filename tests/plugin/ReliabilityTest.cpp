// What real hosts do to a plug-in and what it must survive: many instances without idle calls, state
// handed over before the first resume, blocks longer than announced, dense MIDI, controllers bound
// to entries that do file work, host calls from the audio thread, and odd calls. Every test program
// runs with the audio-thread guard armed: file, settings or dialog work on the audio thread aborts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/TempSettingsFolder.h"
#include "tests/plugin/StoredControllerTable.h"
#include "tests/plugin/ZelkaFixture.h"

namespace zelka_test {
namespace {

constexpr int kCutoff = 11;
constexpr int kChangeSignal = 67;
constexpr float kAudible = 1e-3f;

// Waits (calling check every few milliseconds, at most ms) until check() holds.
template <typename Check>
bool eventually(Check check, int ms = 3000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!check()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Opens with rate and block size, but does not resume.
void openWithoutResume(LoadedPlugin_c& p, int blockSize = 512) {
    p.open();
    p.setSampleRate(44100.0f);
    p.setBlockSize(blockSize);
}

// A hosts whose instances never get effIdle apply program changes all the same, however many there
// are in the process.
TEST(ReliabilityInstances, EightInstancesWithoutIdleApplyProgramChanges) {
    constexpr int kInstances = 8;
    std::vector<std::unique_ptr<ZelkaInstance_c>> all;
    for (int i = 0; i < kInstances; ++i) {
        all.push_back(std::make_unique<ZelkaInstance_c>());
        ASSERT_EQ(all.back()->load(), LoadStatus::Ok) << all.back()->plugin().error();
        all.back()->start(44100.0f, 256);
    }
    for (auto& z : all) z->plugin().setProgram(5);
    EXPECT_TRUE(eventually([&] {
        for (auto& z : all)
            if (z->plugin().getProgram() != 5) return false;
        return true;
    })) << "effSetProgram did not reach every instance";

    // A MIDI program change, handed from the audio thread to the idle side.
    for (auto& z : all) {
        z->plugin().midi().programChange(0, 0, 7);
        z->plugin().sendMidi();
        z->plugin().processReplacing(256);
    }
    EXPECT_TRUE(eventually([&] {
        for (auto& z : all)
            if (z->plugin().getProgram() != 7) return false;
        return true;
    })) << "a MIDI program change did not reach every instance";
}

// State the host delivers before the first resume survives it, and the resume does not report the
// project as changed.
TEST(ReliabilityState, StateDeliveredBeforeTheFirstResumeSurvivesIt) {
    // A sound of its own: factory program 9's chunk, taken from another instance.
    std::vector<unsigned char> program9;
    {
        ZelkaInstance_c donor;
        ASSERT_EQ(donor.load(), LoadStatus::Ok);
        donor.start();
        donor.plugin().setProgram(9);
        donor.plugin().idle();
        ASSERT_EQ(donor.plugin().getProgram(), 9);
        program9 = donor.plugin().getChunk(true);
    }
    std::vector<unsigned char> defaultSound;
    {
        ZelkaInstance_c plain;
        ASSERT_EQ(plain.load(), LoadStatus::Ok);
        plain.start();
        defaultSound = plain.plugin().getChunk(true);
        EXPECT_EQ(plain.host().recorder().count(vst::audioMasterAutomate), 0)
            << "the default program's load is not a change the host asked for";
    }
    ASSERT_NE(program9, defaultSound);

    enum class Delivery { None, ProgramChunk, Parameter, Program };
    struct Case {
        const char* name;
        Delivery delivery;
    };
    const Case cases[] = {{"nothing", Delivery::None},
                          {"a program chunk", Delivery::ProgramChunk},
                          {"a parameter value", Delivery::Parameter},
                          {"a program number", Delivery::Program}};
    for (const Case& c : cases) {
        ZelkaInstance_c z;
        ASSERT_EQ(z.load(), LoadStatus::Ok);
        LoadedPlugin_c& p = z.plugin();
        openWithoutResume(p);
        switch (c.delivery) {
            case Delivery::None: break;
            case Delivery::ProgramChunk: p.setChunk(program9, true); break;
            case Delivery::Parameter: p.setParameter(kCutoff, 0.123f); break;
            case Delivery::Program: p.setProgram(9); break;
        }
        const float cutoffBefore = p.getParameter(kCutoff);
        p.resume();
        p.prepareAudio(512);
        p.idle();
        const std::vector<unsigned char> sound = p.getChunk(true);
        switch (c.delivery) {
            case Delivery::None: EXPECT_EQ(sound, defaultSound) << c.name; break;
            case Delivery::ProgramChunk: EXPECT_EQ(sound, program9) << c.name; break;
            case Delivery::Parameter:
                EXPECT_NEAR(p.getParameter(kCutoff), 0.123f, 0.01f) << c.name;
                EXPECT_EQ(p.getParameter(kCutoff), cutoffBefore) << c.name;
                break;
            case Delivery::Program:
                EXPECT_EQ(sound, program9) << c.name;
                EXPECT_EQ(p.getProgram(), 9) << c.name;
                break;
        }
        // Loading a program the host chose is a change of the project; keeping its state is not.
        if (c.delivery == Delivery::Program) continue;
        for (const HostCall_c& call : z.host().recorder().calls(vst::audioMasterAutomate))
            EXPECT_NE(call.index, kChangeSignal) << c.name << ": the host would mark its project as changed";
    }
}

// The left channel of a phrase rendered in blocks of `block` frames (the host announced 512).
std::vector<float> renderPhrase(int block, bool combinedOpcode) {
    ZelkaInstance_c z;
    EXPECT_EQ(z.load(), LoadStatus::Ok);
    LoadedPlugin_c& p = z.plugin();
    p.open();
    if (combinedOpcode) {
        p.dispatch(vst::effSetBlockSizeAndSampleRate, 0, 512, nullptr, 44100.0f);
    } else {
        p.setSampleRate(44100.0f);
        p.setBlockSize(512);
    }
    p.resume();
    p.prepareAudio(block);
    // Notes at offsets across the whole 16384 frames, the last two beyond 8192.
    struct Note {
        int at, key;
        bool on;
    };
    const Note notes[] = {{0, 48, true}, {3000, 55, true}, {8191, 60, true}, {8192, 64, true},
                          {9000, 48, false}, {12345, 67, true}, {16000, 55, false}};
    std::vector<float> left;
    for (int start = 0; start < 16384 * 2; start += block) {
        for (const Note& n : notes) {
            if (n.at < start || n.at >= start + block) continue;
            if (n.on)
                p.midi().noteOn(n.at - start, 0, n.key, 100);
            else
                p.midi().noteOff(n.at - start, 0, n.key);
        }
        p.sendMidi();
        p.processReplacing(block);
        left.insert(left.end(), p.outputs().channel(0), p.outputs().channel(0) + block);
    }
    return left;
}

// Hosts and offline renders send blocks longer than they announced: a 16384-frame block sounds
// throughout and equals the same phrase rendered in 512-frame blocks.
TEST(ReliabilityBlocks, ALongBlockEqualsTheSamePhraseInAnnouncedBlocks) {
    const std::vector<float> announced = renderPhrase(512, false);
    ASSERT_EQ(announced.size(), 32768u);
    EXPECT_GT(peak(announced.data() + 12345, 4000), kAudible);
    for (bool combined : {false, true}) {
        const std::vector<float> longBlocks = renderPhrase(16384, combined);
        ASSERT_EQ(longBlocks.size(), announced.size());
        int firstDifference = -1;
        for (std::size_t i = 0; i < announced.size() && firstDifference < 0; ++i)
            if (longBlocks[i] != announced[i]) firstDifference = static_cast<int>(i);
        EXPECT_EQ(firstDifference, -1) << (combined ? "combined opcode" : "separate opcodes");
        // The stretch past 8192 of the first block sounds (it was silent when the buffers ended there).
        EXPECT_GT(peak(longBlocks.data() + 8192, 8192), kAudible);
    }
}

// Hundreds of controllers and a note-off in one block: the note is released.
TEST(ReliabilityMidi, ANoteOffAmongHundredsOfControllersIsNotLost) {
    ZelkaInstance_c z;
    ASSERT_EQ(z.load(), LoadStatus::Ok);
    LoadedPlugin_c& p = z.plugin();
    openWithoutResume(p, 8192);
    p.resume();
    p.prepareAudio(8192);
    p.midi().noteOn(0, 0, 60, 100);
    p.sendMidi();
    p.processReplacing(8192);
    ASSERT_GT(peak(p.outputs().channel(0), 8192), kAudible);
    for (int i = 0; i < 500; ++i) p.midi().controlChange(i * 16, 0, 1, i & 0x7F);
    p.midi().noteOff(8100, 0, 60);
    p.sendMidi();
    p.processReplacing(8192);
    // Well after the release the output is the silent pattern again: the voice ended.
    for (int b = 0; b < 30; ++b) p.processReplacing(8192);
    EXPECT_EQ(firstNonPattern(p.outputs().channel(0), 0, 8192), -1) << "the note still sounds";
}

// Controllers bound (through the stored table) to entries that do file, settings or dialog work:
// none of it happens on the audio thread (the guard would abort), the blocks stay as fast as with a
// plain controller, and the idle side does the work afterwards.
TEST(ReliabilityMidi, ControllersOnFileEntriesLeaveTheWorkToTheIdleSide) {
    TempSettingsFolder settings;
    // CC 20 -> entry 70 (the controller assignment's "Mode"), 21 -> 91 ("Preset Load Path"),
    // 22 -> 92 ("Preset Save Path"), 23 -> 98 ("Cir/Lin Knob Movement"), 24 -> the cutoff.
    TempSettingsFolder::writeFile(settings.userFile(),
                                  "ZelkaECS2=" +
                                      storedTable({{20, 70, 0}, {21, 91, 0}, {22, 92, 0}, {23, 98, 0}, {24, kCutoff, 0}}) +
                                      "\n");
    ZelkaInstance_c z;
    ASSERT_EQ(z.load(), LoadStatus::Ok);
    LoadedPlugin_c& p = z.plugin();
    z.start(44100.0f, 256);
    const float knobMode = p.getParameter(98);
    auto timedBlock = [&](int cc, int value) {
        p.midi().controlChange(0, 0, cc, value);
        const auto t0 = std::chrono::steady_clock::now();
        p.sendMidi();
        p.processReplacing(256);
        return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
    };
    std::vector<double> plain, slow;
    for (int round = 0; round < 20; ++round) {
        plain.push_back(timedBlock(24, round * 5));
        // "Mode" 3..6 are Clear All, Load, Save, Restore Factory: questions and file dialogs.
        slow.push_back(timedBlock(20, 127 * (3 + round % 4) / 6));
        slow.push_back(timedBlock(21, 64));
        slow.push_back(timedBlock(22, 64));
        slow.push_back(timedBlock(23, round % 2 == 0 ? 127 : 0));
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    // Generous: file and settings writes take milliseconds, a block here tens of microseconds.
    EXPECT_LT(median(slow), 3.0 * median(plain) + 300.0) << "plain " << median(plain) << " us";
    p.midi().controlChange(0, 0, 23, knobMode < 0.5f ? 127 : 0);
    p.sendMidi();
    p.processReplacing(256);
    EXPECT_EQ(p.getParameter(98), knobMode) << "set on the audio thread";
    p.idle();
    EXPECT_NE(p.getParameter(98), knobMode) << "the idle side did not make the change";
}

// From the audio thread the plug-in asks the host only for the time and hands it MIDI: not after a
// program change, a bank chunk or a program chunk either.
TEST(ReliabilityHost, OnlyTimeAndMidiAreAskedFromTheAudioThread) {
    ZelkaInstance_c z;
    ASSERT_EQ(z.load(), LoadStatus::Ok);
    LoadedPlugin_c& p = z.plugin();
    z.start(44100.0f, 256);
    p.setParameter(kCutoff, 0.7f);  // controller feedback gets sent from the audio thread
    const std::vector<unsigned char> bank = p.getChunk(false);
    const std::vector<unsigned char> preset = p.getChunk(true);
    z.host().recorder().clear();
    auto blocks = [&] {
        p.midi().noteOn(0, 0, 60, 90);
        p.midi().controlChange(10, 0, 80, 33);
        p.sendMidi();
        for (int b = 0; b < 4; ++b) p.processReplacing(256);
    };
    blocks();
    p.setProgram(3);
    p.idle();
    blocks();
    p.setChunk(bank, false);
    blocks();
    p.setChunk(preset, true);
    blocks();
    int fromAudio = 0;
    for (const HostCall_c& call : z.host().recorder().calls()) {
        if (!call.fromAudioThread) continue;
        ++fromAudio;
        EXPECT_TRUE(call.opcode == vst::audioMasterGetTime || call.opcode == vst::audioMasterProcessEvents)
            << "opcode " << call.opcode << " from the audio thread";
    }
    EXPECT_GT(fromAudio, 0);
}

// Odd host calls: no output array, null channel pointers, the same sample rate again while audio
// runs. Nothing is written where the host gave no buffer (ASan would see it), the notes go on.
TEST(ReliabilityHost, NullOutputsAndARepeatedSampleRateAreSafe) {
    ZelkaInstance_c z;
    ASSERT_EQ(z.load(), LoadStatus::Ok);
    LoadedPlugin_c& p = z.plugin();
    z.start(44100.0f, 256);
    p.midi().noteOn(0, 0, 60, 100);
    p.sendMidi();
    p.processReplacing(256);
    {
        // The host's first output arrays are freed before the calls without arrays.
        std::vector<float> l(256), r(256);
        float* outs[2] = {l.data(), r.data()};
        p.processReplacing(nullptr, outs, 256);
    }
    p.processReplacing(nullptr, nullptr, 256);
    float* noChannels[2] = {nullptr, nullptr};
    p.processReplacing(nullptr, noChannels, 256);
    std::vector<float> left(256);
    float* oneChannel[2] = {left.data(), nullptr};
    p.processReplacing(nullptr, oneChannel, 256);

    std::atomic<bool> stop{false};
    std::thread audio([&] {
        while (!stop.load()) p.processReplacing(256);
    });
    for (int i = 0; i < 20; ++i) p.setSampleRate(44100.0f);
    stop.store(true);
    audio.join();
    ASSERT_TRUE(p.processReplacing(256));
    EXPECT_GT(peak(p.outputs().channel(0), 256), kAudible) << "the held note stopped";
}

// An instance opened while another has already stored the settings leaves the file alone.
TEST(ReliabilityHost, OpeningDoesNotRewriteUnchangedSettings) {
    TempSettingsFolder settings;
    {
        ZelkaInstance_c first;
        ASSERT_EQ(first.load(), LoadStatus::Ok);
        first.start();
    }
    struct stat before {};
    ASSERT_EQ(::stat(settings.userFile().c_str(), &before), 0);
    ZelkaInstance_c second;
    ASSERT_EQ(second.load(), LoadStatus::Ok);
    second.start();
    struct stat after {};
    ASSERT_EQ(::stat(settings.userFile().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the settings file was written again";
}

}  // namespace
}  // namespace zelka_test

// The shell's parameter and command roads seen from inside: editor automation and what the host is
// told, the change signal, text edits of locked entries, controller feedback to the host, note
// commands, program and bank changes handed to the idle side, idle reactions, randomize, and
// parameter changes from several threads beside the render.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/PolyNoteTable.h"
#include "modules/ZelkaAssembly.h"
#include "shell/Zelka.h"
#include "tests/common/VstSynth.h"

namespace {

// What the plug-in told the host. Any thread.
struct HostLog {
    // Guards every field below, because logHost may be called from the render thread as well as
    // from the test's thread.
    std::mutex mutex;
    std::vector<std::pair<int, float>> automated;  // index, value
    std::vector<std::pair<int, int>> edits;        // opcode (begin or end edit), index
    std::vector<vst::VstMidiEvent> midiOut;
    // Counts every audioMasterProcessEvents call; badList marks a call whose list was null or did
    // not hold exactly one event.
    int midiLists = 0;
    bool badList = false;

    void clear() {
        std::lock_guard<std::mutex> guard(mutex);
        automated.clear();
        edits.clear();
        midiOut.clear();
        midiLists = 0;
        badList = false;
    }
};
// Shared by every test through the plain host callback; the fixture clears it after start-up.
HostLog gLog;

vst::intptr logHost(vst::AEffect*, vst::int32 opcode, vst::int32 index, vst::intptr, void* ptr, float opt) {
    switch (opcode) {
        case vst::audioMasterVersion:
            return 2400;
        case vst::audioMasterCanDo:
            // Says yes to "supplyIdle" only; the tests send effIdle themselves through idle().
            return ptr != nullptr && std::strcmp(static_cast<const char*>(ptr), "supplyIdle") == 0 ? 1 : 0;
        case vst::audioMasterAutomate: {
            std::lock_guard<std::mutex> guard(gLog.mutex);
            gLog.automated.emplace_back(index, opt);
            return 1;
        }
        case vst::audioMasterBeginEdit:
        case vst::audioMasterEndEdit: {
            std::lock_guard<std::mutex> guard(gLog.mutex);
            gLog.edits.emplace_back(opcode, index);
            return 1;
        }
        case vst::audioMasterProcessEvents: {
            std::lock_guard<std::mutex> guard(gLog.mutex);
            const auto* list = static_cast<const vst::VstEvents*>(ptr);
            ++gLog.midiLists;
            if (list == nullptr || list->numEvents != 1) {
                gLog.badList = true;
                return 1;
            }
            // Only the first event is copied, since lists of any other size were flagged above.
            gLog.midiOut.push_back(*reinterpret_cast<const vst::VstMidiEvent*>(list->events[0]));
            return 1;
        }
        default:
            return 0;
    }
}

// The plug-in with the preset and controller seams observed.
class ProbeZelka : public Zelka_c {
public:
    // The record the host drives it through (set by the fixture).
    vst::AEffect* effect = nullptr;
    // Returns the record the fixture stored, so effect must be set before any other member is
    // used.
    vst::AEffect* getAeffect() { return effect; }

    std::mutex mutex;
    std::vector<std::pair<int, int>> presets;  // (instrument, preset)
    std::vector<std::pair<int, int>> folders;  // (instrument, folder)
    // Counts preset or folder selections made on the host's audio thread; every test here expects
    // it to stay 0.
    std::atomic<int> selectionsOnAudioThread{0};

    // effOpen, 44.1 kHz, resume, one block.
    void start() {
        vst::AEffect* e = getAeffect();
        e->dispatcher(e, vst::effOpen, 0, 0, nullptr, 0.0f);
        e->dispatcher(e, vst::effSetSampleRate, 0, 0, nullptr, 44100.0f);
        e->dispatcher(e, vst::effMainsChanged, 0, 1, nullptr, 0.0f);
        // One effIdle and one block after resume, so that start-up work is done before the log is
        // cleared.
        e->dispatcher(e, vst::effIdle, 0, 0, nullptr, 0.0f);
        render();
    }
    void render(int frames = 256) {
        // Each buffer holds 512 frames, so frames must not exceed 512.
        float* outs[2] = {left, right};
        getAeffect()->processReplacing(getAeffect(), nullptr, outs, frames);
    }
    void idle() { getAeffect()->dispatcher(getAeffect(), vst::effIdle, 0, 0, nullptr, 0.0f); }
    void hostSet(int index, float value) { getAeffect()->setParameter(getAeffect(), index, value); }
    std::string display(int index) {
        // Zeroed, so a plug-in that writes nothing yields an empty string.
        char text[64] = {};
        getAeffect()->dispatcher(getAeffect(), vst::effGetParamDisplay, index, 0, text, 0.0f);
        return text;
    }
    // The settings' values without the store writes their change reactions make.
    void setSynthSetting(int index, int value) { getSynGlo().getParameterSet()->setValue(0, index, value); }

protected:
    void selectPreset(int instrument, int preset) override {
        // The audio-thread check runs before the lock and is recorded in an atomic.
        if (onHostAudioThread()) selectionsOnAudioThread.fetch_add(1);
        std::lock_guard<std::mutex> guard(mutex);
        presets.emplace_back(instrument, preset);
    }
    void selectPresetFolder(int instrument, int folder) override {
        if (onHostAudioThread()) selectionsOnAudioThread.fetch_add(1);
        std::lock_guard<std::mutex> guard(mutex);
        folders.emplace_back(instrument, folder);
    }
    // Feedback of every changed entry as controller 74 on the instrument's channel, value = entry.
    void sendAssignedControllers(int instrument, int entry) override {
        // A negative entry is sent as 127; entry 11 goes out as controller 74 with value 11, as
        // ControllerFeedbackFollowsMidiCCMode expects.
        sendMidiController(instrument, 74, entry < 0 ? 127 : entry);
    }

private:
    float left[512] = {};
    float right[512] = {};
};

class ParameterShell : public ::testing::Test {
protected:
    // The log starts after start-up: resume loads the default preset file, whose change signal the
    // host is told of.
    void SetUp() override {
        zelka.effect = plugin.getAeffect();
        zelka.start();
        // Cleared after start() so that automation from loading the default preset file is not
        // counted.
        gLog.clear();
    }
    std::vector<std::pair<int, float>> automated() {
        std::lock_guard<std::mutex> guard(gLog.mutex);
        return gLog.automated;
    }
    VstSynth<ProbeZelka> plugin{&logHost};
    // Refers into plugin, which is declared first and so is constructed first.
    ProbeZelka& zelka = plugin.synth();
};

TEST_F(ParameterShell, ProgramChangeAndBankSelectRunOnTheIdleSide) {
    // A program change to 5 at frame 0 and controller 32 with value 3 at frame 10, both on the
    // first channel, are expected to become preset (0, 5) and folder (0, 3).
    vst::VstMidiEvent events[2] = {};
    const unsigned char bytes[2][3] = {{0xC0, 5, 0}, {0xB0, 32, 3}};
    for (int i = 0; i < 2; ++i) {
        events[i].type = vst::kVstMidiType;
        events[i].byteSize = sizeof(vst::VstMidiEvent);
        events[i].deltaFrames = 10 * i;
        std::memcpy(events[i].midiData, bytes[i], 3);
    }
    // Mirrors the layout of VstEvents, but with room for two event pointers.
    struct {
        vst::int32 numEvents;
        vst::intptr reserved;
        vst::VstEvent* events[2];
    } list = {2, 0, {reinterpret_cast<vst::VstEvent*>(&events[0]), reinterpret_cast<vst::VstEvent*>(&events[1])}};
    vst::AEffect* e = zelka.getAeffect();
    e->dispatcher(e, vst::effProcessEvents, 0, 0, &list, 0.0f);
    // The block receives the events and idle() carries out the selections, which is why the
    // audio-thread counter must stay 0.
    zelka.render();
    zelka.idle();
    std::lock_guard<std::mutex> guard(zelka.mutex);
    EXPECT_EQ(zelka.presets, (std::vector<std::pair<int, int>>{{0, 5}}));
    EXPECT_EQ(zelka.folders, (std::vector<std::pair<int, int>>{{0, 3}}));
    EXPECT_EQ(zelka.selectionsOnAudioThread.load(), 0);
}

TEST_F(ParameterShell, EditorAutomationTellsTheHostOfVisibleEntriesOnly) {
    zelka.setParameterAutomated(11, 0.0f);  // "Filter Cutoff"
    EXPECT_EQ(zelka.getParameterValue(11), 0.0f);
    // A hidden entry takes its value but the host is not told, so only 11, 14 and 11 are logged.
    zelka.setParameterAutomated(102, 1.0f);  // hidden: "Generation Range"
    EXPECT_EQ(zelka.getParameterValue(102), 1.0f);
    // A locked entry keeps its value, yet the host is still told of index 14.
    const float fmDepth = zelka.getParameterValue(14);  // locked
    zelka.setParameterAutomated(14, fmDepth > 0.5f ? 0.0f : 1.0f);
    EXPECT_EQ(zelka.getParameterValue(14), fmDepth);
    // One step up from 0 is the third call the host receives.
    zelka.nudgeParameter(11, 1);
    EXPECT_GT(zelka.getParameterValue(11), 0.0f);
    const auto calls = automated();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0], (std::pair<int, float>{11, 0.0f}));
    EXPECT_EQ(calls[1].first, 14);
    EXPECT_EQ(calls[2].first, 11);
    EXPECT_GT(calls[2].second, 0.0f);

    // A gesture is bracketed for the host on visible entries only.
    for (int entry : {11, 102, 67, 110}) {
        zelka.beginParameterEdit(entry);
        zelka.endParameterEdit(entry);
    }
    std::lock_guard<std::mutex> guard(gLog.mutex);
    EXPECT_EQ(gLog.edits, (std::vector<std::pair<int, int>>{
                              {vst::audioMasterBeginEdit, 11}, {vst::audioMasterEndEdit, 11},
                              {vst::audioMasterBeginEdit, 67}, {vst::audioMasterEndEdit, 67}}));
}

TEST_F(ParameterShell, ChangeSignalIgnoresEverySetter) {
    // No setter moves entry 67; only signalPresetFileChange sends it, first as 1.0 and then as a
    // value in [0, 1], while reading it back still gives the old value.
    const float before = zelka.getParameterValue(67);
    const float other = before > 0.5f ? 0.0f : 1.0f;
    zelka.hostSet(67, other);
    zelka.setParameterValue(67, other);
    zelka.setParameterAutomated(67, other);
    EXPECT_EQ(zelka.getParameterValue(67), before);
    gLog.clear();
    zelka.signalPresetFileChange();
    EXPECT_EQ(zelka.getParameterValue(67), before);
    const auto calls = automated();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], (std::pair<int, float>{67, 1.0f}));
    EXPECT_EQ(calls[1].first, 67);
    EXPECT_GE(calls[1].second, 0.0f);
    EXPECT_LE(calls[1].second, 1.0f);
}

// A menu sets a locked entry by its text; the knob road leaves it alone.
TEST_F(ParameterShell, TextReachesLockedEntries) {
    // The text road sets locked entry 15 to 1.0 ("Noise"), and the two knob setters at 0 leave
    // that unchanged.
    zelka.setParameterFromText(15, "Noise");
    EXPECT_EQ(zelka.display(15), "Noise");
    EXPECT_EQ(zelka.getParameterValue(15), 1.0f);
    zelka.setParameterValue(15, 0.0f);
    zelka.setParameterAutomated(15, 0.0f);
    EXPECT_EQ(zelka.display(15), "Noise");
}

TEST_F(ParameterShell, ControllerFeedbackFollowsMidiCCMode) {
    // The render sends one list holding controller 74 on the first channel (0xB0) at frame 0 with
    // value 11, the entry's index.
    zelka.hostSet(11, 0.3f);
    zelka.render();
    {
        std::lock_guard<std::mutex> guard(gLog.mutex);
        EXPECT_FALSE(gLog.badList);
        ASSERT_EQ(gLog.midiOut.size(), 1u);
        const vst::VstMidiEvent& m = gLog.midiOut[0];
        EXPECT_EQ(m.type, vst::kVstMidiType);
        EXPECT_EQ(m.byteSize, 32);
        EXPECT_EQ(m.deltaFrames, 0);
        EXPECT_EQ(static_cast<unsigned char>(m.midiData[0]), 0xB0);
        EXPECT_EQ(m.midiData[1], 74);
        EXPECT_EQ(m.midiData[2], 11);
        EXPECT_EQ(m.midiData[3], 0);
    }
    // With MIDI CC mode 0 the next change sends nothing, so midiLists stays 1.
    zelka.setSynthSetting(SynGlo_c::kMidiCCMode, 0);  // receive only
    zelka.hostSet(11, 0.6f);
    zelka.render();
    std::lock_guard<std::mutex> guard(gLog.mutex);
    EXPECT_EQ(gLog.midiLists, 1);
}

TEST_F(ParameterShell, NoteCommandsPlayInTheNextBlockAndAFullQueueDrops) {
    ParaSet_c* system = zelka.systemSettings().getParameterSet();
    struct Case {
        int padVelocity;
        int velocity;
        int played;
    };
    // With pad velocity on, the note plays at the queued 30; with it off, it plays at 127.
    for (const Case c : {Case{1, 30, 30}, Case{0, 30, 127}}) {
        system->setValue(0, SysGlo_c::kPadVelocity, c.padVelocity);
        EXPECT_TRUE(zelka.queueNoteCommand(0, NoteC_c(200, c.velocity, 40), true));  // clamped: 127, channel 15
        zelka.render();
        const PolyNoteTable_c& table = zelka.getNoteTable();
        int found = -1;
        for (int v = 0; v < table.size(); ++v)
            if (table.getState(v) == PolyNoteTable_c::kHeld) found = v;  // (the instrument transposes it)
        ASSERT_GE(found, 0) << c.padVelocity;
        EXPECT_EQ(table.getNote(found).velocity, c.played) << c.padVelocity;
        EXPECT_EQ(table.getNote(found).channel, 15) << c.padVelocity;
        // A velocity-0 note on the clamped note and channel is rendered before the next case.
        zelka.queueNoteCommand(0, NoteC_c(127, 0, 15), true);
        zelka.render();
    }
    int accepted = 0;
    // Nothing renders between pushes, so the queue fills at 639 entries and the 640th is refused.
    for (int i = 0; i < 640; ++i) accepted += zelka.queueNoteCommand(0, NoteC_c(60, 0, 0), false) ? 1 : 0;
    EXPECT_EQ(accepted, 639);
}

TEST_F(ParameterShell, IdleCommandsReactAndSetModuleParameters) {
    ZelkaAssembly_c& a = *zelka.assembly();
    ParaSet_c* globals = a.getGlobals().getParameterSet();
    FilterSV3_c& filter = a.getVoice(0).filterModule();
    // Setting the value alone leaves the filter unchanged; the queued 'L' command applies the
    // reaction only at idle().
    globals->setValue(0, ZelkaGlo_c::kFilType, ZelkaGlo_c::kBP12);  // no reaction yet
    zelka.queueIdleCommand('L', 0, ZelkaGlo_c::kFilType, &a.getGlobals(), nullptr, CmdBuffer_c::Append);
    static float closed = 0.0f;
    // Only the address of closed is queued, and it is read when idle() runs.
    zelka.queueIdleCommand(28, 0, FilterSV3_c::kCutoff, &filter, &closed, CmdBuffer_c::Append);
    EXPECT_NE(filter.getValue(0, FilterSV3_c::kType), 5);
    zelka.idle();
    EXPECT_EQ(filter.getValue(0, FilterSV3_c::kType), 5);  // band-pass 12 dB
    EXPECT_EQ(filter.getValue(0, FilterSV3_c::kCutoff), 40);
}

TEST_F(ParameterShell, RandomizeMovesOnlyItsEntriesAndNothingWithoutARange) {
    auto values = [&] {
        std::vector<float> v;
        for (int e = 0; e < 110; ++e) v.push_back(zelka.getParameterValue(e));
        return v;
    };
    // With generation range 0, randomize must leave all of entries 0 to 109 as they were.
    zelka.setSynthSetting(SynGlo_c::kGenerationRange, 0);
    const std::vector<float> before = values();
    zelka.queueIdleCommand(Zelka_c::kRandomizeAction, -1, 0, nullptr, nullptr, CmdBuffer_c::Append);
    zelka.idle();
    EXPECT_EQ(values(), before);

    zelka.setSynthSetting(SynGlo_c::kGenerationRange, 100);
    zelka.queueIdleCommand(Zelka_c::kRandomizeAction, -1, 0, nullptr, nullptr, CmdBuffer_c::Append);
    zelka.idle();
    const std::vector<float> after = values();
    int moved = 0;
    // At least 3 of these 9 entries must move, while each entry in the next list must keep its
    // value.
    for (int e : {0, 11, 16, 26, 40, 41, 44, 61, 62}) moved += after[e] != before[e] ? 1 : 0;
    EXPECT_GE(moved, 3);
    for (int e : {14, 15, 35, 45, 47, 48, 49, 63, 64, 67}) EXPECT_EQ(after[e], before[e]) << e;
}

// Host automation on one thread, editor automation on another, the render on a third: every change
// takes its instrument's spare lock on its own thread (run under ThreadSanitizer).
TEST_F(ParameterShell, ChangesFromSeveralThreadsBesideTheRender) {
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        while (!stop.load()) zelka.render(128);
    });
    // The editor thread writes the odd entries and the main thread the even ones, so each entry
    // has one writer and ends at round 20's value.
    std::thread editor([&] {
        for (int round = 0; round <= 20; ++round)
            for (int e = 1; e < 68; e += 2) zelka.setParameterAutomated(e, static_cast<float>(round % 3) * 0.5f);
    });
    for (int round = 0; round <= 20; ++round)
        for (int e = 0; e < 68; e += 2) zelka.hostSet(e, static_cast<float>(round % 3) * 0.5f);
    // The editor thread is joined before stop, so the render runs for as long as either writer
    // does.
    editor.join();
    stop.store(true);
    audio.join();
    EXPECT_EQ(zelka.getParameterValue(11), 1.0f);  // round 20: 20 % 3 * 0.5
    EXPECT_EQ(zelka.getParameterValue(12), 1.0f);
}

}  // namespace

// The host is called only on its own threads. Work our idle timer does for a host that never idles (a
// MIDI program change loads a preset there) tells the host at its next call on its UI thread, never
// from the timer's thread; and the timer stands down again once the host idles.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/SynGloIns.h"
#include "framework/ParaSet.h"
#include "platform/Clock.h"
#include "shell/Zelka.h"

namespace {

struct ThreadLog {
    std::mutex mutex;
    std::thread::id ui;
    std::thread::id audio;
    std::vector<int> strayOpcodes;  // calls from any other thread, or from the audio thread beyond time and MIDI
    int displayUpdates = 0;
};
ThreadLog gThreads;

void resetLog() {
    std::lock_guard<std::mutex> guard(gThreads.mutex);
    gThreads.ui = std::this_thread::get_id();
    gThreads.audio = std::thread::id();
    gThreads.strayOpcodes.clear();
    gThreads.displayUpdates = 0;
}

vst::intptr strictHost(vst::AEffect*, vst::int32 opcode, vst::int32, vst::intptr, void*, float) {
    std::lock_guard<std::mutex> guard(gThreads.mutex);
    const std::thread::id self = std::this_thread::get_id();
    const bool audioKind = opcode == vst::audioMasterGetTime || opcode == vst::audioMasterProcessEvents;
    if (self != gThreads.ui && !(self == gThreads.audio && audioKind)) gThreads.strayOpcodes.push_back(opcode);
    if (opcode == vst::audioMasterUpdateDisplay) ++gThreads.displayUpdates;
    return opcode == vst::audioMasterVersion ? 2400 : 0;  // no "supplyIdle": the timer does the idle work
}

std::string loadedPreset(Zelka_c& zelka) {
    std::string path;
    if (ParaSet_c* set = zelka.getSynGloIns().getParameterSet())
        set->getStringObject(0, SynGloIns_c::kPresetLoadPath, path);
    return path;
}

// One block with a program change at its start, on a thread that plays the host's audio thread.
void programChangeOnAudioThread(vst::AEffect* e, int program) {
    std::thread audio([e, program] {
        {
            std::lock_guard<std::mutex> guard(gThreads.mutex);
            gThreads.audio = std::this_thread::get_id();
        }
        vst::VstMidiEvent event{};
        event.type = vst::kVstMidiType;
        event.byteSize = sizeof event;
        event.midiData[0] = static_cast<char>(0xC0);
        event.midiData[1] = static_cast<char>(program);
        vst::VstEvents list{};
        list.numEvents = 1;
        list.events[0] = reinterpret_cast<vst::VstEvent*>(&event);
        e->dispatcher(e, vst::effProcessEvents, 0, 0, &list, 0.0f);
        float left[512], right[512];
        float* outputs[2] = {left, right};
        e->processReplacing(e, nullptr, outputs, 512);
    });
    audio.join();
}

TEST(HostThreads, TheIdleTimersWorkReachesTheHostAtItsNextCallOnItsOwnThread) {
    resetLog();
    Zelka_c zelka(&strictHost);
    vst::AEffect* e = zelka.getAeffect();
    e->dispatcher(e, vst::effOpen, 0, 0, nullptr, 0.0f);
    e->dispatcher(e, vst::effSetSampleRate, 0, 0, nullptr, 44100.0f);
    e->dispatcher(e, vst::effMainsChanged, 0, 1, nullptr, 0.0f);
    zelka.presetList().openPresetFolder(ZELKA_FACTORY_BANK, false);
    const std::string before = loadedPreset(zelka);

    programChangeOnAudioThread(e, 5);
    // The timer loads the program (the host makes no call meanwhile).
    const std::uint32_t t0 = platform::nowMs();
    while (loadedPreset(zelka) == before && platform::nowMs() - t0 < 3000) platform::sleepMs(5);
    ASSERT_NE(loadedPreset(zelka), before) << "the idle timer did not load the program";
    platform::sleepMs(100);
    int updates = 0;
    {
        std::lock_guard<std::mutex> guard(gThreads.mutex);
        EXPECT_TRUE(gThreads.strayOpcodes.empty()) << "first stray opcode: " << gThreads.strayOpcodes.front();
        updates = gThreads.displayUpdates;
    }
    // The host's next call delivers the display refresh, here.
    e->dispatcher(e, vst::effGetProgram, 0, 0, nullptr, 0.0f);
    {
        std::lock_guard<std::mutex> guard(gThreads.mutex);
        EXPECT_GT(gThreads.displayUpdates, updates);
        EXPECT_TRUE(gThreads.strayOpcodes.empty());
    }
}

// Once the host idles again, the timer stands by: a program change is applied by the host's idle,
// on its thread, not by the timer.
TEST(HostThreads, TheIdleTimerStandsDownWhenHostIdlesReturn) {
    resetLog();
    Zelka_c zelka(&strictHost);
    vst::AEffect* e = zelka.getAeffect();
    e->dispatcher(e, vst::effOpen, 0, 0, nullptr, 0.0f);
    e->dispatcher(e, vst::effSetSampleRate, 0, 0, nullptr, 44100.0f);
    e->dispatcher(e, vst::effMainsChanged, 0, 1, nullptr, 0.0f);
    zelka.presetList().openPresetFolder(ZELKA_FACTORY_BANK, false);
    ASSERT_TRUE(zelka.isIdleTimerRunning()) << "a host without idle calls gets the timer";
    // The host starts idling: within a couple of ticks the timer stands by.
    for (int i = 0; i < 10; ++i) {
        e->dispatcher(e, vst::effIdle, 0, 0, nullptr, 0.0f);
        platform::sleepMs(30);
    }
    EXPECT_FALSE(zelka.isIdleTimerRunning());
    const std::string before = loadedPreset(zelka);
    programChangeOnAudioThread(e, 7);
    platform::sleepMs(200);  // many timer ticks, and no host idle
    EXPECT_EQ(loadedPreset(zelka), before) << "the timer worked although the host idles";
    e->dispatcher(e, vst::effIdle, 0, 0, nullptr, 0.0f);
    EXPECT_NE(loadedPreset(zelka), before);
}

}  // namespace

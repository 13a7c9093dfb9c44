// One owner for the sound: program loads on the UI thread beside automation and MIDI on the audio
// thread (run under ThreadSanitizer), and MIDI output lists that stay intact for a whole block.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "shell/Zelka.h"
#include "tests/common/VstSynth.h"
#include "tools/host/LoadedPlugin.h"
#include "tools/host/VstHost.h"

namespace {

// The built plug-in through our host: the audio thread plays notes and automates every visible
// parameter while the UI thread changes programs (each a file load that rewrites the whole sound).
TEST(SoundOwner, ProgramChangesBesideAutomationOnTheAudioThread) {
    VstHost_c host;
    LoadedPlugin_c plugin(host);
    ASSERT_EQ(plugin.load(ZELKA_PLUGIN_PATH), LoadStatus::Ok) << plugin.error();
    plugin.open();
    plugin.setSampleRate(44100.0f);
    plugin.setBlockSize(256);
    plugin.resume();
    plugin.prepareAudio(256);

    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        int round = 0;
        while (!stop.load()) {
            for (int e = 0; e < 67; ++e) plugin.setParameter(e, static_cast<float>((round + e) % 11) / 10.0f);
            if (round % 8 == 0) plugin.midi().noteOn(round % 200, 0, 48 + round % 24, 100);
            if (round % 8 == 4) plugin.midi().noteOff(0, 0, 48 + (round - 4) % 24);
            plugin.midi().controlChange(100, 0, 80, round % 128);  // the cutoff's factory controller
            plugin.sendMidi();
            plugin.processReplacing(256);
            ++round;
            blocks.fetch_add(1);
        }
    });
    for (int program = 0; program < 12; ++program) {
        plugin.setProgram(program % 6);
        plugin.idle();
    }
    while (blocks.load() < 50) std::this_thread::yield();
    stop.store(true);
    audio.join();
    // The last automation is not lost behind a load: kept, it is made in a later block.
    plugin.setParameter(11, 0.25f);
    plugin.processReplacing(256);
    EXPECT_NEAR(plugin.getParameter(11), 0.25f, 0.01f);
}

// A host that reads the MIDI lists it was handed only at the end of the block still finds each intact:
// all 55 factory controllers sent at once in one block.
struct KeptLists {
    std::vector<const vst::VstEvents*> lists;
    std::vector<vst::VstMidiEvent> copies;
};
KeptLists gKept;

vst::intptr keepingHost(vst::AEffect*, vst::int32 opcode, vst::int32, vst::intptr, void* ptr, float) {
    if (opcode == vst::audioMasterVersion) return 2400;
    if (opcode == vst::audioMasterProcessEvents && ptr != nullptr) {
        const auto* list = static_cast<const vst::VstEvents*>(ptr);
        gKept.lists.push_back(list);
        gKept.copies.push_back(*reinterpret_cast<const vst::VstMidiEvent*>(list->events[0]));
    }
    return 0;
}

TEST(SoundOwner, EveryMidiListStaysIntactUntilTheBlockEnds) {
    VstSynth<Zelka_c> plugin(&keepingHost);
    Zelka_c& zelka = plugin.synth();
    vst::AEffect* e = plugin.getAeffect();
    e->dispatcher(e, vst::effOpen, 0, 0, nullptr, 0.0f);
    e->dispatcher(e, vst::effSetSampleRate, 0, 0, nullptr, 44100.0f);
    e->dispatcher(e, vst::effMainsChanged, 0, 1, nullptr, 0.0f);
    float left[256], right[256];
    float* outs[2] = {left, right};
    e->processReplacing(e, nullptr, outs, 256);
    gKept = {};
    zelka.queueAudioCommand('Y', 0, -1, nullptr, nullptr, CmdBuffer_c::Replace);
    e->processReplacing(e, nullptr, outs, 256);
    ASSERT_GE(gKept.lists.size(), 55u);
    for (std::size_t i = 0; i < gKept.lists.size(); ++i) {
        const auto* now = reinterpret_cast<const vst::VstMidiEvent*>(gKept.lists[i]->events[0]);
        EXPECT_EQ(std::memcmp(now, &gKept.copies[i], sizeof *now), 0) << "list " << i << " was reused in the block";
    }
}

}  // namespace

// Counts heap allocations made on the audio path of the loaded plug-in (tests/common/AllocationCounter).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>

#include "tests/common/AllocationCounter.h"
#include "tests/common/XvfbSession.h"
#include "tools/host/EditorWindow.h"
#include "tools/host/HostBehaviour.h"
#include "tools/host/LoadedPlugin.h"
#include "tools/host/VstHost.h"

namespace {

// Counts allocations and frees on this thread between arm() and disarm().
class AllocationCounter {
public:
    void arm() {
        alloccount::reset();
        alloccount::arm();
    }
    void disarm() { alloccount::disarm(); }
    long allocations() const { return alloccount::allocations(); }
    long frees() const { return alloccount::frees(); }
    std::string sizes() const { return alloccount::sizes(); }
};

// Calls through volatile pointers so the compiler cannot pair up and drop the allocations.
void* (*volatile gMalloc)(std::size_t) = &malloc;
void (*volatile gFree)(void*) = &free;
void* (*volatile gNew)(std::size_t) = &::operator new;

TEST(Alloc, CounterSeesAllocationsOnlyWhileArmed) {
    AllocationCounter counter;
    counter.arm();
    void* a = gMalloc(40);
    void* b = gNew(24);
    counter.disarm();
    gFree(a);
    ::operator delete(b);
    EXPECT_EQ(counter.allocations(), 2);
    EXPECT_EQ(counter.sizes(), " 40 24");

    void* c = gMalloc(8);
    gFree(c);
    EXPECT_EQ(counter.allocations(), 2);
}

// A do-nothing plug-in, so the host's own side of the audio calls is measured alone.
vst::intptr quietDispatcher(vst::AEffect*, vst::int32, vst::int32, vst::intptr, void*, float) { return 1; }
vst::HostCallback gQuietHost = nullptr;
void quietProcess(vst::AEffect* e, float**, float** outputs, vst::int32 frames) {
    gQuietHost(e, vst::audioMasterGetTime, 0, 0x402, nullptr, 0.0f);
    for (int i = 0; i < frames; ++i) outputs[0][i] = outputs[1][i] = 0.0f;
}
vst::AEffect* quietEntry(vst::HostCallback host) {
    static vst::AEffect effect{};
    gQuietHost = host;
    effect.magic = vst::kEffectMagic;
    effect.dispatcher = &quietDispatcher;
    effect.processReplacing = &quietProcess;
    effect.numOutputs = 2;
    return &effect;
}

TEST(Alloc, HostSideOfTheAudioCallsAllocatesNothing) {
    VstHost_c host;
    host.config().transportPlaying = true;
    LoadedPlugin_c plugin(host);
    ASSERT_EQ(plugin.attach(&quietEntry), LoadStatus::Ok);
    plugin.prepareAudio(256);
    AllocationCounter counter;
    counter.arm();
    for (int block = 0; block < 500; ++block) {
        plugin.midi().noteOn(block % 256, 0, 60, 100);
        plugin.midi().noteOff(255, 0, 60);
        plugin.sendMidi();
        plugin.processReplacing(256);
    }
    counter.disarm();
    EXPECT_EQ(counter.allocations(), 0) << "sizes:" << counter.sizes();
    EXPECT_EQ(counter.frees(), 0);
}

class AllocZelka : public ::testing::Test {
protected:
    VstHost_c host;
    LoadedPlugin_c plugin{host};
    AllocationCounter counter;

    bool startPlugin() {
        const LoadStatus status = plugin.load(ZELKA_PLUGIN_PATH);
        EXPECT_EQ(status, LoadStatus::Ok) << plugin.error();
        if (status != LoadStatus::Ok) return false;
        plugin.open();
        plugin.setSampleRate(44100.0f);
        plugin.setBlockSize(512);
        plugin.resume();
        plugin.prepareAudio(512);
        return true;
    }
};

// Without this, a zero count below could mean that the plug-in's allocations never reach us.
TEST_F(AllocZelka, ThePluginsAllocationsAreSeen) {
    const LoadStatus status = plugin.load(ZELKA_PLUGIN_PATH);
    ASSERT_EQ(status, LoadStatus::Ok) << plugin.error();
    counter.arm();
    plugin.open();
    counter.disarm();
    EXPECT_GT(counter.allocations(), 0);
}

TEST_F(AllocZelka, AudioPathAllocatesNothing) {
    if (!startPlugin()) return;
    host.config().transportPlaying = true;
    const int blockSizes[] = {512, 1, 64, 333, 256, 7, 128};
    const int chord[] = {48, 52, 55, 60, 64, 67, 72, 76, 79, 84};  // more notes than voices: stealing
    MidiEventList_c& midi = plugin.midi();  // events go in ascending sample offset, as hosts send them

    counter.arm();
    for (int block = 0; block < 2000; ++block) {
        const int frames = blockSizes[block % 7];
        const int step = block % 40;
        const int last = frames - 1;
        if (step == 0) {
            for (int n = 0; n < 10; ++n) midi.noteOn(std::min(n * 13, last), n % 2, chord[n], 60 + n * 6);
        } else if (step == 5) {
            midi.controlChange(0, 0, 1, 90);    // modulation wheel
            midi.pitchBend(last / 2, 0, 12000);
            midi.controlChange(last, 0, 64, 127);  // sustain down
            midi.add(last, 0xD0, 70, 0);        // channel pressure
        } else if (step == 10) {
            for (int n = 0; n < 10; ++n) midi.noteOff(std::min(n * 7, last), n % 2, chord[n]);
        } else if (step == 15) {
            midi.controlChange(0, 0, 64, 0);  // sustain up: the held notes release
            midi.pitchBend(0, 0, 8192);
        } else if (step == 20) {
            midi.noteOn(0, 0, 60, 127);
            midi.noteOn(last, 0, 62, 1);
            midi.programChange(last, 0, 3);
        } else if (step == 30) {
            midi.controlChange(0, 0, 123, 0);  // all notes off
        }
        plugin.sendMidi();
        plugin.processReplacing(frames);
        if (block == 1000) host.config().tempo = 97.5;
    }
    counter.disarm();
    EXPECT_EQ(counter.allocations(), 0) << "sizes:" << counter.sizes();
    EXPECT_EQ(counter.frees(), 0);
}

// Host automation and MIDI controllers between and inside the blocks: every visible parameter moves,
// controllers (assigned or not, NRPN and data entry among them), bank select and program change
// (queued for the idle side), system reset.
TEST_F(AllocZelka, ParameterChangesAndControllersAllocateNothing) {
    if (!startPlugin()) return;
    plugin.processReplacing(512);  // hosts that count changes only after the first block now count them
    MidiEventList_c& midi = plugin.midi();
    const int controllers[] = {1, 2, 7, 10, 11, 16, 64, 74, 99, 98, 6, 38, 96, 97, 120, 121, 123};

    counter.arm();
    for (int block = 0; block < 600; ++block) {
        const int frames = block % 3 == 0 ? 512 : 97;
        for (int index = block % 4; index < 68; index += 4) {
            plugin.setParameter(index, static_cast<float>((block * 7 + index) % 11) / 10.0f);
        }
        if (block % 20 == 0) {
            for (int n = 0; n < 4; ++n) midi.noteOn(n * 10, 0, 48 + n * 7, 100);
        }
        const int cc = controllers[block % 17];
        midi.controlChange(frames / 2, 0, cc, (block * 13) % 128);
        if (block % 50 == 7) midi.controlChange(frames - 1, 0, 32, block % 4);  // bank select
        if (block % 50 == 9) midi.programChange(frames - 1, 0, block % 128);
        if (block % 100 == 99) midi.add(frames / 3, 0xFF, 0, 0);  // system reset
        plugin.sendMidi();
        plugin.processReplacing(frames);
        plugin.getParameter(block % 68);
    }
    counter.disarm();
    EXPECT_EQ(counter.allocations(), 0) << "sizes:" << counter.sizes();
    EXPECT_EQ(counter.frees(), 0);
}

// With the editor open in a window (its idle passes between the blocks), the audio side still
// allocates nothing: the editor's redraws are queued lock-free from there.
TEST_F(AllocZelka, WithTheEditorOpenTheAudioPathAllocatesNothing) {
    XvfbSession display;
    ASSERT_TRUE(display.running()) << display.error();
    if (!startPlugin()) return;
    EditorWindow_c editor(plugin, HostBehaviour_c::forMode(HostMode::Plain));
    ASSERT_TRUE(editor.open()) << editor.error();
    MidiEventList_c& midi = plugin.midi();
    long allocations = 0;
    for (int block = 0; block < 300; ++block) {
        counter.arm();
        for (int index = block % 3; index < 68; index += 3)
            plugin.setParameter(index, static_cast<float>((block * 5 + index) % 9) / 8.0f);
        if (block % 30 == 0) midi.noteOn(0, 0, 60 + block % 12, 100);
        if (block % 30 == 15) midi.noteOff(0, 0, 60 + (block - 15) % 12);
        midi.controlChange(100, 0, 80, block % 128);  // the cutoff's factory controller
        plugin.sendMidi();
        plugin.processReplacing(512);
        counter.disarm();
        allocations += counter.allocations();
        if (block % 10 == 0) editor.run(std::chrono::milliseconds(1));  // the editor redraws
    }
    editor.close();
    EXPECT_EQ(allocations, 0);
}

}  // namespace

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "engine/Instrument.h"
#include "platform/Clock.h"
#include "shell/Synth.h"
#include "tests/common/VstSynth.h"

namespace {

std::atomic<int> supplyIdleAnswer{0};

vst::intptr idleHost(vst::AEffect*, vst::int32 opcode, vst::int32, vst::intptr, void* ptr, float) {
    if (opcode == vst::audioMasterVersion) return 2400;
    if (opcode == vst::audioMasterCanDo && ptr && std::strcmp(static_cast<char*>(ptr), "supplyIdle") == 0)
        return supplyIdleAnswer.load();
    return 0;
}

class CountingSynth : public Synth {
public:
    CountingSynth() : Synth(SynthConfig_c{}) { setInstrument(0, &instrument); }
    Instrument_c instrument;
    std::atomic<int> applied{0};
    int touchedByHost = 0;  // UI-side state: the timer must never touch it beside a host call

protected:
    void executeIdleCommand(const Command_c& c) override {
        if (c.code == 'I') {
            ++touchedByHost;
            applied.fetch_add(1);
        }
        // A load message (this bare synth takes no factory program) is not shown, but its text is ours.
        if (c.code == 'P') delete[] static_cast<char*>(c.text);
    }
    int getCurrentProgram() const override { return touchedByHost; }
};

bool waitFor(const std::atomic<int>& value, int target, int ms) {
    const std::uint32_t t0 = platform::nowMs();
    while (value.load() < target) {
        if (platform::nowMs() - t0 > static_cast<std::uint32_t>(ms)) return false;
        platform::sleepMs(2);
    }
    return true;
}

void openAndResume(vst::AEffect* e) {
    e->dispatcher(e, vst::effOpen, 0, 0, nullptr, 0.0f);
    e->dispatcher(e, vst::effSetSampleRate, 0, 0, nullptr, 44100.0f);
    e->dispatcher(e, vst::effMainsChanged, 0, 1, nullptr, 0.0f);
}

}  // namespace

// A host without idle calls: the timer applies queued program changes while the host keeps calling in.
TEST(IdleTimer, AppliesQueuedCommandsBesideHostCalls) {
    supplyIdleAnswer = 0;
    VstSynth<CountingSynth> plugin(&idleHost);
    CountingSynth& synth = plugin.synth();
    vst::AEffect* e = plugin.getAeffect();
    openAndResume(e);
    for (int i = 0; i < 50; ++i) {
        e->dispatcher(e, vst::effSetProgram, 0, i, nullptr, 0.0f);
        for (int k = 0; k < 20; ++k) e->dispatcher(e, vst::effGetProgram, 0, 0, nullptr, 0.0f);
        platform::sleepMs(1);
    }
    EXPECT_TRUE(waitFor(synth.applied, 1, 1000));
    synth.close();
}

// A host that says it supplies idle but never sends it: the watchdog starts the timer once audio runs.
TEST(IdleTimer, WatchdogTakesOverWhenIdleCallsNeverCome) {
    supplyIdleAnswer = 1;
    VstSynth<CountingSynth> plugin(&idleHost);
    CountingSynth& synth = plugin.synth();
    vst::AEffect* e = plugin.getAeffect();
    openAndResume(e);
    e->dispatcher(e, vst::effSetProgram, 0, 3, nullptr, 0.0f);
    platform::sleepMs(100);
    EXPECT_EQ(synth.applied.load(), 0) << "nothing runs idle commands before audio starts";

    std::atomic<bool> stop{false};
    std::thread audio([&] {
        std::vector<float> l(512), r(512);
        float* outs[2] = {l.data(), r.data()};
        while (!stop.load()) {
            e->processReplacing(e, nullptr, outs, 512);
            platform::sleepMs(5);
        }
    });
    EXPECT_TRUE(waitFor(synth.applied, 1, 2500));
    EXPECT_TRUE(synth.isIdleTimerRunning());
    stop.store(true);
    audio.join();
    synth.close();
}

/*
 * Checks that switching the plug-in off and on (effMainsChanged 0, then 1) never runs the synth's
 * module resume while a render step is in progress on another thread. A subclass marks each render
 * step with a counter and, inside resume, polls that counter. An audio thread calls
 * processReplacing in a loop while the test thread toggles the power twenty times. The test then
 * waits for rendering to continue and checks both counters.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/Instrument.h"
#include "platform/Clock.h"
#include "shell/Synth.h"
#include "tests/common/VstSynth.h"

namespace {

// Host callback that answers only the version query; every other opcode gets 0.
vst::intptr testHost(vst::AEffect*, vst::int32 opcode, vst::int32, vst::intptr, void*, float) {
    return opcode == vst::audioMasterVersion ? 2400 : 0;
}

// A synth whose render and resume work watch each other: resume must never overlap a render step.
class WatchedSynth : public Synth {
public:
    WatchedSynth() : Synth(SynthConfig_c{}) { setInstrument(0, &instrument); }
    Instrument_c instrument;  // rendering needs every instrument to exist
    std::atomic<int> rendering{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> renders{0};
    int resumes = 0;  // UI thread only

protected:
    // The rendering counter is nonzero only inside this step. The empty asm with a memory clobber
    // keeps the loop from being optimized away, so the step lasts long enough for an overlap to be
    // seen.
    void renderInstruments(int, bool) override {
        rendering.fetch_add(1);
        for (int i = 0; i < 200; ++i) asm volatile("" ::: "memory");
        rendering.fetch_sub(1);
        renders.fetch_add(1);
    }
    // Samples the rendering counter fifty times; any nonzero reading means a render step ran
    // during this resume. resumes stays a plain int because only the dispatcher thread touches it.
    void resumeModules() override {
        ++resumes;
        for (int i = 0; i < 50; ++i)
            if (rendering.load() != 0) overlaps.fetch_add(1);
    }
};

}  // namespace

TEST(RenderHandshake, ResumeNeverOverlapsARenderStep) {
    VstSynth<WatchedSynth> plugin(&testHost);
    WatchedSynth& synth = plugin.synth();
    vst::AEffect* e = plugin.getAeffect();
    e->dispatcher(e, vst::effOpen, 0, 0, nullptr, 0.0f);
    e->dispatcher(e, vst::effSetSampleRate, 0, 0, nullptr, 48000.0f);
    e->dispatcher(e, vst::effMainsChanged, 0, 1, nullptr, 0.0f);

    std::atomic<bool> stop{false};
    std::thread audio([&] {
        std::vector<float> left(256), right(256);
        float* outs[2] = {left.data(), right.data()};
        while (!stop.load()) e->processReplacing(e, nullptr, outs, 256);
    });
    const std::uint32_t t0 = platform::nowMs();
    while (synth.renders.load() == 0 && platform::nowMs() - t0 < 5000) std::this_thread::yield();
    EXPECT_GT(synth.renders.load(), 0) << "rendering never started";
    for (int i = 0; i < 20; ++i) {
        e->dispatcher(e, vst::effMainsChanged, 0, 0, nullptr, 0.0f);
        e->dispatcher(e, vst::effMainsChanged, 0, 1, nullptr, 0.0f);
    }
    // Rendering must go on after the last power-on: ten more steps within 5 s.
    const int rendersBefore = synth.renders.load();
    const std::uint32_t t1 = platform::nowMs();
    while (synth.renders.load() < rendersBefore + 10 && platform::nowMs() - t1 < 5000) std::this_thread::yield();
    EXPECT_GE(synth.renders.load(), rendersBefore + 10) << "rendering did not resume";
    stop.store(true);
    audio.join();
    EXPECT_EQ(synth.overlaps.load(), 0);
    // One resume for the first power-on and one for each of the 20 toggles: 1 + 20 = 21.
    EXPECT_EQ(synth.resumes, 21);
    synth.close();
}

// Per-sample cost of the sound sources: the wavetable oscillator and the noise generator, rendered in
// blocks of 256 samples as a voice runs them (control values once per 8 samples).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "bench/BenchHost.h"
#include "engine/NoteFreqTable.h"
#include "modules/OscDigital3.h"
#include "modules/OscNoiseWPB.h"
#include "modules/WaveROM3C.h"

namespace {

// Each iteration renders one block of 256 samples; with control values once per 8 samples that is
// 32 control steps, fewer than the 34 entries of each control buffer.
constexpr int kBlock = 256;
constexpr float kRate = 44100.0f;

struct OscRig {
    OscRig() {
        tuning.defineSingleParameters(&tuningShared);
        waves.defineParameters(&waveShared, 1);
        waves.setSampleRate(kRate);
        waves.initWaveSet(true);
        osc.defineParameters(&oscShared, 1);
        osc.attach(&host, &tuning);
        osc.setSampleRate(kRate);
        osc.setWaveSet(&waves, 0);
        osc.setControlBuffers(amplitude, pitch, symmetry);
        // Half amplitude, no pitch offset and symmetry 1 give the steady, undistorted tone that
        // BM_OscillatorPlain measures.
        std::fill(std::begin(amplitude), std::end(amplitude), 0.5f);
        std::fill(std::begin(pitch), std::end(pitch), 0.0f);
        std::fill(std::begin(symmetry), std::end(symmetry), 1.0f);
    }
    BenchHost host;
    ParaSet_c* tuningShared = nullptr;
    ParaSet_c* waveShared = nullptr;
    ParaSet_c* oscShared = nullptr;
    NoteFreqTable_c tuning;
    WaveROM3C_c waves;
    OscDigital3_c osc;
    float amplitude[34];
    float pitch[34];
    float symmetry[34];
};

// The note starts once, before timing, and is never restarted, so every timed block continues the
// same running note into the same buffer.
void runOscillator(benchmark::State& state, OscRig& rig) {
    rig.osc.noteOn(0, Note_c(60, 100), false, false);
    std::vector<float> out(kBlock, 0.0f);
    for (auto _ : state) {
        rig.osc.renderInto(out.data(), kBlock);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    // With kIsRate and kInvert the counter shows seconds per sample: 1000 iterations in 1 ms are
    // 256000 samples, about 3.9 ns each.
    state.counters["per_sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Steady pitch, symmetry 1 (undistorted).
void BM_OscillatorPlain(benchmark::State& state) {
    OscRig rig;
    runOscillator(state, rig);
}
BENCHMARK(BM_OscillatorPlain);

// Phase distortion on and a pitch sweep that changes zone at most steps (the worst case).
void BM_OscillatorModulated(benchmark::State& state) {
    OscRig rig;
    for (int i = 0; i < 34; ++i) {
        // Even steps get +0.1 and odd steps -0.1, plus a drift of 0.01 per step: step 0 is 0.1,
        // step 1 is -0.09, step 33 is 0.23; symmetry climbs from 0.4 to 1.39.
        rig.pitch[i] = (i % 2 == 0 ? 0.1f : -0.1f) + 0.01f * i;
        rig.symmetry[i] = 0.4f + 0.03f * i;
    }
    runOscillator(state, rig);
}
BENCHMARK(BM_OscillatorModulated);

void BM_Noise(benchmark::State& state) {
    ParaSet_c* shared = nullptr;
    OscNoiseWPB_c noise;
    noise.defineParameters(&shared, 1);
    noise.setSampleRate(kRate);
    float level[34];
    // Full level on every control step, so the level never scales the noise down.
    std::fill(std::begin(level), std::end(level), 1.0f);
    noise.setLevelBuffer(level);
    // The benchmark argument (0, 1 or 2, named "colour") selects the noise mode.
    noise.setValue(0, OscNoiseWPB_c::kMode, static_cast<int>(state.range(0)));
    noise.noteOn(0, Note_c(60, 100), false, false);
    std::vector<float> out(kBlock, 0.0f);
    for (auto _ : state) {
        noise.renderInto(out.data(), kBlock);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    state.counters["per_sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Noise)->ArgName("colour")->Arg(0)->Arg(1)->Arg(2);

}  // namespace

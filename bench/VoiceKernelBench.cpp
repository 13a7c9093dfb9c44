// The voice's audio path piece by piece, as the voice runs it (ns per voice-sample): both
// oscillators in one loop, the oscillators followed by the filter, and oscillators and filter in
// one loop. The symmetry is the instrument's default (PW 0.49 with "Osc PW Offset" On,
// a slight phase distortion) unless the benchmark says "undistorted".
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "engine/NoteFreqTable.h"
#include "framework/ModuleHost.h"
#include "modules/FilterSV3Kernel.h"
#include "modules/OscDigital3.h"
#include "modules/WaveROM3C.h"

namespace {

constexpr int kBlock = 256;
constexpr int kSteps = kBlock / 8;
constexpr float kRate = 44100.0f;

class BenchHost : public ModuleHost_c {
public:
    void moduleParameterChanged(Part_c*, int, int) override {}
    void routeModuleOutputs(Part_c*, int) override {}
    AudioPatchBay_c* getAudioPatchBay() override { return nullptr; }
    NoteFreqTable_c* getTuningTable() override { return nullptr; }
};

// Two oscillators of a voice on one wave set, a filter and the control buffers they read.
struct VoiceRig {
    explicit VoiceRig(bool distorted) {
        tuning.defineSingleParameters(&tuningShared);
        waves.defineParameters(&waveShared, 1);
        waves.setSampleRate(kRate);
        waves.initWaveSet(true);
        for (int i = 0; i < 2; ++i) {
            OscDigital3_c& o = osc[i];
            o.defineParameters(&oscShared, 1);
            o.attach(&host, &tuning);
            o.setSampleRate(kRate);
            o.setWaveSet(&waves, 0);
            o.setRowCount(3);
            o.setControlBuffers(amplitude, pitch[i], symmetry);
            if (distorted) o.setValue(0, OscDigital3_c::kPulseWidth, 49);
            o.noteOn(0, Note_c(60, 100), false, false);
        }
        std::fill(std::begin(amplitude), std::end(amplitude), 0.175f);
        std::fill(std::begin(pitch[0]), std::end(pitch[0]), 1.0f / 1200.0f);
        std::fill(std::begin(pitch[1]), std::end(pitch[1]), -1.0f / 1200.0f);
        std::fill(std::begin(symmetry), std::end(symmetry), 1.0f);
        filter.setSampleRate(kRate);
        filter.setType(FilterSV3Kernel_c::kLP12);
        filter.resetState();
        for (int s = 0; s < kSteps; ++s) {
            cutoff[s] = 0.9f;
            resonance[s] = 0.3f;
            level[s] = 0.5f;
        }
        for (int i = 0; i < kBlock; ++i) out[i] = (i & 1) ? 1e-7f : -1e-7f;
    }
    // The voice's named buffers start each block as the anti-denormal pattern.
    void prepare() {
        for (int i = 0; i < kBlock; ++i) in[i] = (i & 1) ? 1e-7f : -1e-7f;
    }

    BenchHost host;
    ParaSet_c* tuningShared = nullptr;
    ParaSet_c* waveShared = nullptr;
    ParaSet_c* oscShared = nullptr;
    NoteFreqTable_c tuning;
    WaveROM3C_c waves;
    OscDigital3_c osc[2];
    FilterSV3Kernel_c filter;
    float amplitude[34], pitch[2][34], symmetry[34];
    float cutoff[kSteps], resonance[kSteps], level[kSteps];
    float in[kBlock], out[kBlock];
};

void report(benchmark::State& state) {
    const double samples = static_cast<double>(state.iterations()) * kBlock;
    state.SetItemsProcessed(static_cast<std::int64_t>(samples));
    state.counters["ns_per_voice_sample"] =
        benchmark::Counter(samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Argument: 1 with the default phase distortion, 0 undistorted.
void BM_OscillatorPair(benchmark::State& state) {
    VoiceRig rig(state.range(0) != 0);
    for (auto _ : state) {
        rig.prepare();
        OscDigital3_c::renderPair(rig.osc[0], rig.in, rig.osc[1], rig.in, 0, kBlock);
        benchmark::DoNotOptimize(rig.in);
        benchmark::ClobberMemory();
    }
    report(state);
}
BENCHMARK(BM_OscillatorPair)->ArgName("distorted")->Arg(1)->Arg(0);

// The two oscillators one after the other, each in its own loop (as without renderPair).
void BM_OscillatorsApart(benchmark::State& state) {
    VoiceRig rig(state.range(0) != 0);
    for (auto _ : state) {
        rig.prepare();
        rig.osc[0].renderInto(rig.in, kBlock);
        rig.osc[1].renderInto(rig.in, kBlock);
        benchmark::DoNotOptimize(rig.in);
        benchmark::ClobberMemory();
    }
    report(state);
}
BENCHMARK(BM_OscillatorsApart)->ArgName("distorted")->Arg(1)->Arg(0);

// Oscillators, then the filter (LP12), over the whole block, and the two in one loop as the voice
// runs them (argument 1).
void BM_OscillatorsAndFilter(benchmark::State& state) {
    VoiceRig rig(true);
    const bool oneLoop = state.range(0) != 0;
    for (auto _ : state) {
        rig.prepare();
        if (oneLoop) {
            OscDigital3_c::Pair pair(rig.osc[0], rig.osc[1]);
            OscDigital3_c::PairInput input(pair, rig.in);
            rig.filter.processWith(input, nullptr, rig.out, 0, kBlock, rig.cutoff, rig.resonance, rig.level);
            pair.finish();
        } else {
            OscDigital3_c::renderPair(rig.osc[0], rig.in, rig.osc[1], rig.in, 0, kBlock);
            rig.filter.process(rig.in, nullptr, rig.out, kBlock, rig.cutoff, rig.resonance, rig.level);
        }
        benchmark::DoNotOptimize(rig.out);
        benchmark::ClobberMemory();
    }
    report(state);
}
BENCHMARK(BM_OscillatorsAndFilter)->ArgName("oneLoop")->Arg(0)->Arg(1);

}  // namespace

// Per-sample cost of the chorus (ns per sample), two and four taps: the delay line alone, and the
// module with its three LFOs delivering the modulation.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "framework/ParaSet.h"
#include "modules/Chorus1.h"
#include "modules/Chorus1Kernel.h"

namespace {

constexpr int kBlock = 256;

// Stands in for the LFOs: a triangle made of ramps of 128 control steps.
void nextRamp(void* context, int lfo) {
    auto* kernel = static_cast<Chorus1Kernel_c*>(context);
    Chorus1Kernel_c::LfoCell& c = kernel->cell(lfo);
    c.counter = 128;
    c.increment = c.value > 0.0f ? -1.0f / 128.0f : 1.0f / 128.0f;
}

// Times blocks of a signal through render(in, left, right) into outputs that start as the
// anti-denormal pattern, and reports ns per sample.
template <class Render>
void timeBlocks(benchmark::State& state, Render render) {
    std::vector<float> in(kBlock), left(kBlock), right(kBlock);
    for (int i = 0; i < kBlock; ++i) {
        in[i] = 0.3f * std::sin(i * 0.031f) + ((i & 1) ? 1e-7f : -1e-7f);
        left[i] = right[i] = (i & 1) ? 1e-7f : -1e-7f;
    }
    for (auto _ : state) {
        render(in.data(), left.data(), right.data());
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        benchmark::ClobberMemory();
    }
    const double samples = static_cast<double>(state.iterations()) * kBlock;
    state.SetItemsProcessed(static_cast<std::int64_t>(samples));
    state.counters["ns/sample"] =
        benchmark::Counter(samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Chorus(benchmark::State& state) {
    Chorus1Kernel_c kernel;
    kernel.allocate(44100.0f);
    const double d = 2.0 * 44.1;   // 2 ms
    kernel.setDelays(d, (0.3 * 1.23 + 1.0) * d, (1.0 - 0.3 * 1.44) * d);
    kernel.setGains(0.4f, 0.1f, 0.7f);
    kernel.setFourTaps(state.range(0) == 4);
    kernel.setSegmentHook(&nextRamp, &kernel);
    for (int i = 0; i < 3; ++i) kernel.cell(i).value = 0.3f * static_cast<float>(i) - 0.3f;
    timeBlocks(state, [&](const float* in, float* left, float* right) { kernel.process(in, left, right, kBlock); });
}

void BM_ChorusModule(benchmark::State& state) {
    ParaSet_c* shared = nullptr;
    ParaSet_c* lfoSets[Chorus1_c::kLfoCount] = {};
    Chorus1_c chorus;
    chorus.defineParameters(&shared, 1);
    for (int i = 0; i < Chorus1_c::kLfoCount; ++i) chorus.getLfo(i)->defineParameters(&lfoSets[i], 1);
    chorus.setValue(0, Chorus1_c::kMode, state.range(0) == 4 ? 1 : 0);
    chorus.setValue(0, Chorus1_c::kSpeed, 4000);   // the fastest LFOs: most segment ends
    chorus.setSampleRate(44100.0f);
    chorus.noteOn(0, Note_c(60, 100), false, false);
    chorus.resume();
    timeBlocks(state, [&](const float* in, float* left, float* right) { chorus.render(in, left, right, kBlock); });
}

}  // namespace

// Argument: number of taps (2: "Chorus Mode" 0, 4: "Chorus Mode" 1).
BENCHMARK(BM_Chorus)->Arg(2)->Arg(4);
BENCHMARK(BM_ChorusModule)->Arg(2)->Arg(4);

// Per-sample cost of the voice filter's plain and FM kernels (ns per sample).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "modules/FilterSV3Kernel.h"

namespace {

constexpr int kBlock = 256;
constexpr int kSteps = kBlock / 8;

// A voice's block: a saw-like input over the +-1e-7 pattern, a slowly moving cutoff, some resonance.
struct FilterBlock {
    std::vector<float> in, fm, out;
    float cutoff[kSteps], resonance[kSteps], amplitude[kSteps];
    FilterBlock() : in(kBlock), fm(kBlock), out(kBlock) {
        for (int i = 0; i < kBlock; ++i) {
            const float pattern = (i & 1) ? 1e-7f : -1e-7f;
            in[i] = pattern + 0.5f * std::fmod(i * 0.0113f, 1.0f) - 0.25f;
            fm[i] = 0.3f * std::sin(i * 0.05f);
            out[i] = pattern;
        }
        for (int s = 0; s < kSteps; ++s) {
            cutoff[s] = 0.6f + 0.1f * std::sin(s * 0.2f);
            resonance[s] = 0.6f;
            amplitude[s] = 0.7f;
        }
    }
};

void runFilter(benchmark::State& state, bool withFm) {
    FilterSV3Kernel_c kernel;
    kernel.setSampleRate(44100.0f);
    kernel.setType(static_cast<int>(state.range(0)));
    kernel.resetState();
    FilterBlock b;
    for (auto _ : state) {
        kernel.process(b.in.data(), withFm ? b.fm.data() : nullptr, b.out.data(), kBlock, b.cutoff,
                       b.resonance, b.amplitude);
        benchmark::DoNotOptimize(b.out.data());
        benchmark::ClobberMemory();
    }
    const double samples = static_cast<double>(state.iterations()) * kBlock;
    state.SetItemsProcessed(static_cast<std::int64_t>(samples));
    state.counters["ns/sample"] =
        benchmark::Counter(samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_FilterPlain(benchmark::State& state) { runFilter(state, false); }
void BM_FilterFm(benchmark::State& state) { runFilter(state, true); }

}  // namespace

// Argument: filter type 1..8 (LP12 LP24 HP12 HP24 BP12 BP24 BR12 BR24).
BENCHMARK(BM_FilterPlain)->DenseRange(1, 8);
BENCHMARK(BM_FilterFm)->DenseRange(1, 8);

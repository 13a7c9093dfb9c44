// Building the process-wide wave store, as every plug-in open and every sample-rate change does.
#include <benchmark/benchmark.h>

#include <vector>

#include "modules/WaveStore.h"

namespace {

// The build alone, into memory that already exists.
void BM_WaveStoreBuild(benchmark::State& state) {
    const float rate = static_cast<float>(state.range(0));
    std::vector<float> store(WaveStore_c::kSize);
    for (auto _ : state) {
        WaveStore_c::build(rate, store.data());
        benchmark::DoNotOptimize(store.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_WaveStoreBuild)->Arg(44100)->Arg(96000)->Unit(benchmark::kMillisecond);

// What an opening instance pays when no other instance holds the rate: allocation, build, release.
void BM_WaveStoreAcquireCold(benchmark::State& state) {
    const float rate = static_cast<float>(state.range(0));
    for (auto _ : state) {
        const WaveStore_c* s = WaveStore_c::acquire(rate);
        benchmark::DoNotOptimize(s);
        WaveStore_c::release(s);
    }
}
BENCHMARK(BM_WaveStoreAcquireCold)->Arg(44100)->Arg(96000)->Unit(benchmark::kMillisecond);

}  // namespace

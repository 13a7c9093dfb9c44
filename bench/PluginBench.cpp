// The whole plug-in as a host runs it: the built library loaded through our host, eight voices
// holding a chord at 44.1 kHz, processReplacing in blocks of 512 samples. Reported in nanoseconds
// per voice-sample ("ns_per_voice_sample") and as a multiple of real time ("real_time"); the
// targets are about 11 ns and 250 x.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/BenchPlugin.h"
#include "tools/host/InstrumentBench.h"
#include "tools/host/LoadedPlugin.h"
#include "tools/host/VstHost.h"

namespace {

constexpr int kBlock = 512;
constexpr double kRate = 44100.0;

void BM_PluginChord(benchmark::State& state) {
    const int voices = static_cast<int>(state.range(0));
    VstHost_c host;
    LoadedPlugin_c plugin(host);
    if (!openBenchPlugin(state, plugin, kRate, kBlock)) return;
    for (const int note : InstrumentBench_c::chordNotes(voices)) plugin.midi().noteOn(0, 0, note, 100);
    plugin.sendMidi();
    // Past the attacks: every voice sustains.
    for (int i = 0; i < 40; ++i) plugin.processReplacing(kBlock);
    for (auto _ : state) {
        plugin.sendMidi();
        plugin.processReplacing(kBlock);
        benchmark::ClobberMemory();
    }
    const double samples = static_cast<double>(state.iterations()) * kBlock;
    state.SetItemsProcessed(static_cast<std::int64_t>(samples));
    // Seconds per voice-sample, shown with its prefix (e.g. "8.1ns").
    state.counters["ns_per_voice_sample"] =
        benchmark::Counter(samples * voices, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["real_time"] = benchmark::Counter(samples / kRate, benchmark::Counter::kIsRate);
    plugin.unload();
}

}  // namespace

BENCHMARK(BM_PluginChord)->Arg(8)->Arg(1)->Unit(benchmark::kMicrosecond);

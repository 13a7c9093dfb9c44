// The whole voice chain at 44.1 kHz: one voice and eight voices holding a sustained chord, rendered
// through the instrument (voices, chorus, final output) in host blocks of 256 samples. Reported in
// nanoseconds per voice-sample ("ns_per_voice_sample"). The whole plug-in (PluginBench) has a
// target of about 11 ns with eight voices.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/SynthCore.h"
#include "modules/ZelkaAssembly.h"
#include "modules/VoiceBank.h"
#include "platform/Cpu.h"

namespace {

constexpr int kBlock = 256;

struct Instrument {
    explicit Instrument(int voices) : core(SynthCoreConfig_c{}), zelka(new ZelkaAssembly_c) {
        zelka->assemble(core);
        core.setModulesSampleRate(44100.0f);
        core.resumeModules();
        zelka->bindOutputs(left.data(), right.data());
        const int chord[8] = {48, 52, 55, 59, 62, 65, 69, 72};
        for (int v = 0; v < voices; ++v) {
            const std::uint8_t on[3] = {0x90, static_cast<std::uint8_t>(chord[v]), 100};
            zelka->getInstrument().queueMidi(0, on);
        }
        // Past the attacks: every voice sustains.
        for (int i = 0; i < 64; ++i) block();
    }
    void block() { zelka->getInstrument().processBlock(kBlock); }

    SynthCore_c core;
    std::unique_ptr<ZelkaAssembly_c> zelka;
    std::vector<float> left = std::vector<float>(kBlock, 0.0f);
    std::vector<float> right = std::vector<float>(kBlock, 0.0f);
};

// Arguments: voices; 0 to keep to the baseline x86-64 vectors on a processor with AVX; the widest
// vectors of the voice bank (0: the voices render one after another).
void BM_VoiceChain(benchmark::State& state) {
    const int voices = static_cast<int>(state.range(0));
    platform::allowAvx(state.range(1) != 0);
    VoiceBank_c::limitVectorBits(static_cast<int>(state.range(2)));
    Instrument instrument(voices);
    for (auto _ : state) {
        instrument.block();
        benchmark::DoNotOptimize(instrument.left.data());
        benchmark::ClobberMemory();
    }
    const double voiceSamples = static_cast<double>(state.iterations()) * kBlock * voices;
    state.SetItemsProcessed(static_cast<std::int64_t>(voiceSamples));
    // Seconds per voice-sample, shown with its prefix (e.g. "8.1ns").
    state.counters["ns_per_voice_sample"] =
        benchmark::Counter(voiceSamples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    platform::allowAvx(true);
    VoiceBank_c::limitVectorBits(512);
}

}  // namespace

BENCHMARK(BM_VoiceChain)
    ->ArgNames({"voices", "avx", "bank"})
    ->Args({1, 1, 512})
    ->Args({1, 1, 0})
    ->Args({2, 1, 512})
    ->Args({2, 1, 0})
    ->Args({3, 1, 512})
    ->Args({3, 1, 0})
    ->Args({4, 1, 512})
    ->Args({4, 1, 0})
    ->Args({8, 1, 512})
    ->Args({8, 1, 256})
    ->Args({8, 1, 0})
    ->Args({8, 0, 0});

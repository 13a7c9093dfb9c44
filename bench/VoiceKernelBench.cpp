// The voice's audio path piece by piece, as the voice runs it (ns per voice-sample): both
// oscillators in one loop (and, for comparison, one after the other), the oscillators followed by
// the filter; and the whole instrument with sounds that change every control step or use the
// filter's FM input. The symmetry is the instrument's default (PW 0.49 with "Osc PW Offset" On,
// a slight phase distortion) unless the benchmark says "undistorted".
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "bench/BenchHost.h"
#include "engine/ModuleGroup.h"
#include "engine/NoteFreqTable.h"
#include "engine/SynthCore.h"
#include "framework/Part.h"
#include "modules/FilterSV3Kernel.h"
#include "modules/OscDigital3.h"
#include "modules/WaveROM3C.h"
#include "modules/ZelkaAssembly.h"
#include "modules/ZelkaGlo.h"

namespace {

constexpr int kBlock = 256;
constexpr int kSteps = kBlock / 8;
constexpr float kRate = 44100.0f;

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

// Both oscillators, then the filter (LP12), over the whole block, as the voice runs them.
void BM_OscillatorsAndFilter(benchmark::State& state) {
    VoiceRig rig(true);
    for (auto _ : state) {
        rig.prepare();
        OscDigital3_c::renderPair(rig.osc[0], rig.in, rig.osc[1], rig.in, 0, kBlock);
        rig.filter.process(rig.in, nullptr, rig.out, kBlock, rig.cutoff, rig.resonance, rig.level);
        benchmark::DoNotOptimize(rig.out);
        benchmark::ClobberMemory();
    }
    report(state);
}
BENCHMARK(BM_OscillatorsAndFilter);

// Eight voices holding a chord through the whole instrument, as BM_VoiceChain, with a sound that the
// setup changes (parameters set as the host sets them).
template <class Setup>
void runInstrument(benchmark::State& state, Setup setup) {
    SynthCore_c core{SynthCoreConfig_c{}};
    std::unique_ptr<ZelkaAssembly_c> zelka(new ZelkaAssembly_c);
    zelka->assemble(core);
    core.setModulesSampleRate(kRate);
    core.resumeModules();
    std::vector<float> left(kBlock), right(kBlock);
    zelka->bindOutputs(left.data(), right.data());
    auto set = [&](int group, int index, int value) {
        Part_c* module = core.getModuleGroup(group)->getModule(0);
        module->setValue(0, index, value);
        zelka->onSoundParameterChanged(module, index);
    };
    setup(set);
    constexpr int kVoices = 8;
    const int chord[kVoices] = {48, 52, 55, 59, 62, 65, 69, 72};
    for (int v = 0; v < kVoices; ++v) {
        const std::uint8_t on[3] = {0x90, static_cast<std::uint8_t>(chord[v]), 100};
        zelka->getInstrument().queueMidi(0, on);
    }
    for (int i = 0; i < 64; ++i) zelka->getInstrument().processBlock(kBlock);  // past the attacks
    for (auto _ : state) {
        zelka->getInstrument().processBlock(kBlock);
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
    const double voiceSamples = static_cast<double>(state.iterations()) * kBlock * kVoices;
    state.SetItemsProcessed(static_cast<std::int64_t>(voiceSamples));
    state.counters["ns_per_voice_sample"] =
        benchmark::Counter(voiceSamples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// LFO 1 moves the main pitch (vibrato), the symmetry of OSC 1 and the cutoff through the matrix
// (per-step routes), with some resonance: every control step is different.
void BM_VoiceChainModulated(benchmark::State& state) {
    runInstrument(state, [](auto set) {
        using G = ZelkaGlo_c;
        const int routes[3][3] = {{G::kSrcLfo1, 200, G::kDstMainPitch},
                                  {G::kSrcLfo1, 4000, G::kDstOsc1Sym},
                                  {G::kSrcLfo1, 1000, G::kDstCutoff}};
        for (int slot = 0; slot < 3; ++slot) {
            set(ZelkaAssembly_c::kGroupGlobals, G::kModSource + slot, routes[slot][0]);
            set(ZelkaAssembly_c::kGroupGlobals, G::kModAmount + slot, routes[slot][1]);
            set(ZelkaAssembly_c::kGroupGlobals, G::kModDest + slot, routes[slot][2]);
        }
        set(ZelkaAssembly_c::kGroupFilter, 3, 3000);  // cutoff in Hz
        set(ZelkaAssembly_c::kGroupFilter, 4, 40);    // resonance
    });
}
BENCHMARK(BM_VoiceChainModulated);

// The filter's FM input at depth 0.5 from the source given as argument (0 "Osc 1", 2 "Noise").
void BM_VoiceChainFm(benchmark::State& state) {
    const int source = static_cast<int>(state.range(0));
    runInstrument(state, [source](auto set) {
        set(ZelkaAssembly_c::kGroupGlobals, ZelkaGlo_c::kFilterFmSource, source);
        set(ZelkaAssembly_c::kGroupGlobals, ZelkaGlo_c::kFilterFmDepth, 50);
        set(ZelkaAssembly_c::kGroupFilter, 3, 3000);  // cutoff in Hz
    });
}
BENCHMARK(BM_VoiceChainFm)->ArgName("source")->Arg(0)->Arg(2);

}  // namespace

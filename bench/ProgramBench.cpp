// The whole plug-in as a host runs it, at the block sizes and rates live players use: the built
// library loaded through our host, eight voices of a chord struck every two seconds, with the
// default program ("01 Round Bass") or the sound with every block of the voice on
// (tests/engine/golden/99-Every-Block.zps). Arguments: frames per block (32, 64, 128, 512), rate
// (44100, 96000), program (0 default, 1 every block). Reported in nanoseconds per voice-sample of
// thread CPU time ("ns_per_voice_sample").
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/BenchPlugin.h"
#include "presets/ProgramSource.h"
#include "tools/host/InstrumentBench.h"
#include "tools/host/LoadedPlugin.h"
#include "tools/host/VstHost.h"

namespace {

constexpr int kVoices = 8;

const char* const kPrograms[] = {"/factory/programs/01-Round-Bass.zps", "/tests/engine/golden/99-Every-Block.zps"};

void BM_Program(benchmark::State& state) {
    const int block = static_cast<int>(state.range(0));
    const double rate = static_cast<double>(state.range(1));
    const std::string source = std::string(ZELKA_SOURCE_DIR) + kPrograms[state.range(2) != 0 ? 1 : 0];
    ProgramSource_c program;
    std::vector<unsigned char> sound;
    if (!program.readFile(source) || !program.compile(sound)) {
        state.SkipWithError(("cannot compile " + source).c_str());
        return;
    }
    VstHost_c host;
    LoadedPlugin_c plugin(host);
    if (!openBenchPlugin(state, plugin, rate, block)) return;
    for (int i = 0; i < 4; ++i) plugin.idle();
    plugin.setChunk(sound, true);
    host.config().transportPlaying = true;
    const std::vector<int> notes = InstrumentBench_c::chordNotes(kVoices);
    // The chord is struck every two seconds and released 50 ms before the next strike.
    const long long period = static_cast<long long>(2.0 * rate);
    const long long held = static_cast<long long>(1.95 * rate);
    long long position = 0;
    auto next = [&] {
        bool events = false;
        for (long long start = position / period * period; start < position + block; start += period) {
            if (start >= position) {
                for (int note : notes) plugin.midi().noteOn(static_cast<int>(start - position), 0, note, 100);
                events = true;
            }
            const long long release = start + held;
            if (release >= position && release < position + block) {
                for (int note : notes) plugin.midi().noteOff(static_cast<int>(release - position), 0, note);
                events = true;
            }
        }
        if (events) plugin.sendMidi();
        plugin.processReplacing(block);
        position += block;
    };
    // Past the first attack.
    while (position < static_cast<long long>(0.25 * rate)) next();
    for (auto _ : state) {
        next();
        benchmark::ClobberMemory();
    }
    const double samples = static_cast<double>(state.iterations()) * block;
    state.SetItemsProcessed(static_cast<std::int64_t>(samples));
    state.counters["ns_per_voice_sample"] =
        benchmark::Counter(samples * kVoices, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    plugin.unload();
}

}  // namespace

BENCHMARK(BM_Program)
    ->ArgNames({"block", "rate", "every_block"})
    ->ArgsProduct({{32, 64, 128, 512}, {44100, 96000}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

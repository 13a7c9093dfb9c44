// Cost of the modulators per control step (8 samples), stepped the way a voice steps them: add the
// increment, count down, and ask for the next segment when the count runs out.
#include <benchmark/benchmark.h>

#include "modules/EnvADSFR.h"
#include "modules/LFO.h"

namespace {

struct Cells {
    float value = 0.0f;
    float increment = 0.0f;
    int counter = 0;
};

inline void controlStep(Modulator_c& m, Cells& c) {
    c.value += c.increment;
    if (--c.counter < 1) m.nextSegment();
}

// A modulator ready to run: its parameters defined, the rate set, its output into c.
template <class M>
void prepare(M& modulator, Cells& c) {
    ParaSet_c* shared = nullptr;
    modulator.defineParameters(&shared, 1);
    modulator.setSampleRate(44100.0f);
    modulator.connectOutput(&c.value, &c.increment, &c.counter);
}

void reportPerStep(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations());
    state.counters["ns_per_step"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["ns_per_sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * 8.0,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A short curved envelope played over and over: attack, decay, fade to 0 (the envelope ends), with
// new notes at the end. Every stage start builds its curve pieces, so this is a busy case.
void BM_EnvelopeControlStep(benchmark::State& state) {
    EnvADSFR_c env;
    Cells c;
    prepare(env, c);
    env.setValue(0, EnvADSFR_c::kLogDecay, static_cast<int>(state.range(0)));
    env.setValue(0, EnvADSFR_c::kATime, 20);
    env.setValue(0, EnvADSFR_c::kDTime, 200);
    env.setValue(0, EnvADSFR_c::kSLevel, 600);
    env.setValue(0, EnvADSFR_c::kFTime, -900);  // 1.01 s to 0
    env.noteOn(0, Note_c(60, 100), false, false);
    for (auto _ : state) {
        controlStep(env, c);
        if (env.isFinished()) env.noteOn(0, Note_c(60, 100), true, false);
        benchmark::DoNotOptimize(c.value);
    }
    reportPerStep(state);
}
BENCHMARK(BM_EnvelopeControlStep)->Arg(0)->Arg(1)->ArgName("curves");

// A note start of the envelope (velocity and key scaling, first stage with its curve pieces).
void BM_EnvelopeNoteStart(benchmark::State& state) {
    EnvADSFR_c env;
    Cells c;
    prepare(env, c);
    env.setValue(0, EnvADSFR_c::kATime, 2000);
    env.setValue(0, EnvADSFR_c::kPitchScale, 50);
    env.setValue(0, EnvADSFR_c::kVelocityScale, 50);
    int note = 40;
    for (auto _ : state) {
        env.noteOn(0, Note_c(note, 100), false, false);
        note = note == 80 ? 40 : note + 1;
        benchmark::DoNotOptimize(c.increment);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EnvelopeNoteStart);

// The voice LFO at 8 Hz (a fast vibrato) for each waveform, envelope attack running.
void BM_LFOControlStep(benchmark::State& state) {
    LFO_c lfo;
    Cells c;
    prepare(lfo, c);
    lfo.setValue(0, LFO_c::kWaveform, static_cast<int>(state.range(0)));
    lfo.setValue(0, LFO_c::kNoteValue, 13);  // 1/16 at 120 bpm: 8 Hz
    lfo.setValue(0, LFO_c::kAttack, 3000);
    lfo.noteOn(0, Note_c(60, 100), false, false);
    for (auto _ : state) {
        controlStep(lfo, c);
        benchmark::DoNotOptimize(c.value);
    }
    reportPerStep(state);
}
BENCHMARK(BM_LFOControlStep)->DenseRange(0, 5)->ArgName("waveform");

// LFO 1 with its speed modulated every control step (the voice retimes the running segment).
void BM_LFORetimedEveryStep(benchmark::State& state) {
    LFO_c lfo;
    Cells c;
    prepare(lfo, c);
    lfo.setValue(0, LFO_c::kWaveform, LFOWave_c::kSine);
    lfo.noteOn(0, Note_c(60, 100), false, false);
    float offset = 0.0f;
    float delta = 0.002f;
    for (auto _ : state) {
        c.value += c.increment;
        if (--c.counter < 1) {
            lfo.setSpeedOffset(offset);
            lfo.nextSegment();
        } else {
            lfo.retime(offset);
        }
        offset += delta;
        if (offset > 1.0f || offset < -1.0f) delta = -delta;
        benchmark::DoNotOptimize(c.value);
    }
    reportPerStep(state);
}
BENCHMARK(BM_LFORetimedEveryStep);

}  // namespace

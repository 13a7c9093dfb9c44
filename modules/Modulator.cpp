/*
 * Base behaviour of voice modulators. The rate is divided into the control rate, a kill ramp is
 * written to 0, the voice's three cells are bound and reset, and seconds are converted into
 * control steps.
 */
#include "modules/Modulator.h"

// A sample rate of 48000 gives a control rate of 6000.
void Modulator_c::setSampleRate(float rate) { Part_c::setSampleRate(rate * 0.125f); }

void Modulator_c::kill() {
    Part_c::kill();
    if (!outputEnabled) return;
    stage = kStageKilled;
    target = 0.0f;
    // 5 ms at a control rate of 6000 is 30 steps; the increment reaches 0 exactly at the last
    // step.
    int n = static_cast<int>(sampleRate * 0.005f + 0.5f);
    if (n < 1) n = 1;
    *counterCell = n;
    *incrementCell = -*valueCell / static_cast<float>(n);
}

void Modulator_c::connectOutput(float* value, float* increment, int* counter) {
    valueCell = value;
    incrementCell = increment;
    counterCell = counter;
    // All three cells are needed; if any is null the modulator stays disabled and its cells are
    // left untouched.
    outputEnabled = value != nullptr && increment != nullptr && counter != nullptr;
    if (!outputEnabled) return;
    *valueCell = 0.0f;
    *incrementCell = 0.0f;
    *counterCell = kNever;
}

// The base writes nothing, so the counter stays as it ran out.
void Modulator_c::nextSegment() {}

int Modulator_c::controlSteps(double seconds) const {
    const double steps = seconds * static_cast<double>(sampleRate);
    // Zero, negative or NaN durations give 0 steps.
    if (!(steps > 0.0)) return 0;
    if (steps >= static_cast<double>(kNever)) return kNever;
    return static_cast<int>(steps);
}

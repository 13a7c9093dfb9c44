/*
 * Defines the simple LFO's parameters, chooses its rate, and drives an LFOWave_c engine whose
 * segments it writes into the voice's cells. A note start resets the engine through startWave,
 * then computes and writes the first segment. Each later nextSegment computes and writes one more
 * segment. setPhase places the engine at a phase instead. Rates become control steps per period
 * here: at a control rate of 6000 and 4 Hz, one period is 1500 steps.
 */
#include "modules/LFOSimp.h"

#include <cmath>

#include "framework/Support.h"

// Six names of six characters each, in the order of LFOWave_c::Waveform.
const char* const LFOSimp_c::kWaveformList = "Sine  TriangSawtooSquareNoise Sam&Ho";

namespace {
// Note values, codes -13..26; the simple LFO writes its first entry "Off  ".
const char* const kSimpleNoteValues =
    "Off  16/1*16/1 16/1T 8/1* 8/1  8/1T 4/1* 4/1  4/1T 2/1* 2/1  2/1T 1/1* 1/1  1/1T 1/2* 1/2  1/2T"
    " 1/4* 1/4  1/4T 1/8* 1/8  1/8T1/16*1/16 1/16T1/32*1/32 1/32T 1/64 5/16 7/16 9/16 5/8 11/1613/16 7/8 15/16";
}  // namespace

void LFOSimp_c::defineParameters(ParaSet_c** shared, int setCount) {
    // A null array leaves the module without parameters, and the early return also skips
    // endDefinition.
    Parameter_c* p = beginDefinition(shared, setCount, kSimpleParamCount, 200);
    if (p == nullptr) return;
    p[kOnOff].defineSwitch("S0 On/Off", 1);
    p[kWaveform].defineEnum("Waveform", "", 0, 5, 6, 1, kWaveformList, nullptr);
    p[kFrequency].define("Frequency", "Hz", 4.0f, 1, 3200, 2, 100, 0);
    p[kSync].defineSwitch("Sync", 1);
    // The range runs from -13 to 26, and -13 is kNoteValueOff, the free rate that uses
    // "Frequency".
    p[kNoteValue].defineEnum("Frequency", "Notes", -13, 26, 5, -13, kSimpleNoteValues, nullptr);
    p[6].define("Unused", "", 0.0f, 0, 96, 0, 0, 0);
    p[7].define("Reserve", "", 0.0f, 0, 1, 0, 0, 0);
    p[8].define("Reserve", "", 0.0f, 0, 1, 0, 0, 0);
    p[9].define("Unused", "", 0.0f, 0, 1, 0, 0, 0);
    p[kSymmetry].define("Symmetry", "%", 0.0f, 4, 96, 2, 50, 0);
    endDefinition();
}

std::int32_t LFOSimp_c::getModuleId() { return kModuleId; }

float LFOSimp_c::rateOf(const Parameter_c* p, bool tempoTest) const {
    // Every entry after " Off " is a tempo-synchronised rate, also when the list was narrowed so that
    // it no longer offers " Off ".
    const int code = p[kNoteValue].getValue();
    // With tempoTest and a tempo below 6, a chosen note value still falls back to "Frequency".
    // getFrequency passes false, so it always follows the note value.
    if (code > kNoteValueOff && (!tempoTest || tempo >= 6.0f)) return syncFrequency(code);
    return p[kFrequency].getFloat();
}

double LFOSimp_c::stepsPerPeriod(bool withOffset) const {
    const float f = rateOf(currentParameters, true);
    // A zero, negative or NaN rate gives 1e9 steps, which nearly stops the wave.
    double steps = f > 0.0f ? static_cast<double>(sampleRate) / f : 1e9;
    // An offset of 0.5 halves the period (2^-1), so the wave runs twice as fast, and -0.5 doubles
    // it.
    if (withOffset) steps *= std::exp2(-2.0 * speedOffset);
    // This also catches an infinite or NaN result from the offset.
    if (!(steps < 1e9)) steps = 1e9;
    return steps;
}

int LFOSimp_c::waveform() const { return LFOWave_c::clampWaveform(currentParameters[kWaveform].getValue()); }

float LFOSimp_c::symmetry() const { return currentParameters[kSymmetry].getFloat(); }

float LFOSimp_c::getFrequency(int set) {
    if (parameterSet == nullptr || !(sampleRate > 1.0f)) return 0.0f;
    const int count = parameterSet->getSetCount();
    if (count < 1) return 0.0f;
    // The set index is clamped to 0..count-1, so a set out of range reads the nearest set.
    const Parameter_c* p = parameterSet->getParameters(set < 0 ? 0 : (set >= count ? count - 1 : set));
    if (p == nullptr) return 0.0f;
    // Periods per control step: 4 Hz at a control rate of 6000 gives about 0.000667.
    float periods = rateOf(p, false) / sampleRate;
    if (LFOWave_c::isRandom(p[kWaveform].getValue())) periods *= 1.0f / 32.0f;
    return periods;
}

void LFOSimp_c::startWave(int set, Note_c note, bool keepState, bool legato) {
    Modulator_c::noteOn(set, note, keepState, legato);
    // With keepState the wave continues from the level the voice's cell holds now, otherwise from
    // 0.
    const float start = (keepState && outputEnabled) ? *valueCell : 0.0f;
    // Legato keeps the engine's position and segment and only takes over the current level.
    if (legato) {
        wave.value = start;
        return;
    }
    speedOffset = 0.0f;
    // Without parameters the engine restarts as a triangle.
    wave.restart(currentParameters != nullptr ? waveform() : LFOWave_c::kTriang, start);
}

void LFOSimp_c::noteOn(int set, Note_c note, bool keepState, bool legato) {
    startWave(set, note, keepState, legato);
    // Legato writes no segment, so the voice's running segment carries on.
    if (!legato && ready()) {
        computeWaveSegment();
        emitWave();
    }
}

void LFOSimp_c::parameterChanged(int set, int index) {
    // An index of -1 is treated like a change that includes Sync.
    if ((index == kSync || index == -1) && parameterSet != nullptr && parameterSet->isValidSet(set) &&
        !parameterSet->getBool(set, kSync)) {
        Part_c::setValue(set, kNoteValue, kNoteValueOff);
        Part_c::setBool(set, kSync, true);
    }
    Modulator_c::parameterChanged(set, index);
}

void LFOSimp_c::computeWaveSegment() { wave.nextSegment(waveform(), symmetry(), stepsPerPeriod(true)); }

void LFOSimp_c::placeWave(double x) {
    wave.placeAt(waveform(), symmetry(), stepsPerPeriod(true), stepsPerPeriod(false), x);
}

// The counter is never written negative.
void LFOSimp_c::emitWave() {
    int n = wave.steps;
    if (n < 0) n = 0;
    *valueCell = wave.value;
    *incrementCell = wave.slope;
    *counterCell = n;
    // The engine moves to the segment's end, clamped to ±1.01. For example, value 0.2 with slope
    // 0.001 over 300 steps ends at 0.5. Setting steps to 0 makes the next nextSegment compute a
    // fresh segment.
    float v = wave.value + static_cast<float>(n) * wave.slope;
    if (v > 1.01f) v = 1.01f;
    if (v < -1.01f) v = -1.01f;
    wave.value = v;
    wave.steps = 0;
}

void LFOSimp_c::nextSegment() {
    if (!ready()) return;
    // A segment with steps still pending is written as it is.
    if (wave.steps <= 0) computeWaveSegment();
    emitWave();
}

// Mono mode: phase x comes from the shared phase, and the current segment is replaced at once.
void LFOSimp_c::setPhase(float x) {
    if (!ready()) return;
    placeWave(x);
    emitWave();
}

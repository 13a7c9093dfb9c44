/*
 * Drives an LFO as a chain of linear segments: the wave segment (value, slope, steps) times a
 * delay, attack and decay envelope. emit writes each segment's start value, per-step increment and
 * length into the voice's three cells. noteOn restarts the wave and the envelope, nextSegment
 * renews whichever segment has run out, setPhase jumps to a phase at full level, and retime
 * stretches the wave segment to a new speed. Each of them ends with emit.
 */
#include "modules/LFO.h"

#include <cmath>

#include "framework/Support.h"

namespace {
const char* const kNoteValues =
    " Off 16/1*16/1 16/1T 8/1* 8/1  8/1T 4/1* 4/1  4/1T 2/1* 2/1  2/1T 1/1* 1/1  1/1T 1/2* 1/2  1/2T"
    " 1/4* 1/4  1/4T 1/8* 1/8  1/8T1/16*1/16 1/16T1/32*1/32 1/32T 1/64 5/16 7/16 9/16 5/8 11/1613/16 7/8 15/16";

float clampf(float v, float lo, float hi) {
    if (!(v >= lo)) return lo;  // also catches NaN
    return v > hi ? hi : v;
}
}  // namespace

void LFO_c::defineParameters(ParaSet_c** shared, int setCount) {
    Parameter_c* p = beginDefinition(shared, setCount, kParamCount, 200);
    if (p == nullptr) return;
    p[kOnOff].defineSwitch("S0 On/Off", 1);
    p[kWaveform].defineEnum("Waveform", "", 0, 5, 6, 1, kWaveformList, nullptr);
    p[kFrequency].define("Frequency", "Hz", 4.0f, 1, 3200, 2, 100, 0);
    p[kSync].defineSwitch("Sync", 1);
    p[kNoteValue].defineEnum("Frequency", "Notes", -13, 26, 5, 7, kNoteValues, nullptr);
    p[kDelay].define("Delay", "sec", 4.0f, 0, 10000, 3, 0, 4);
    p[kAttack].define("Attack", "sec", 4.0f, 0, 10000, 3, 0, 4);
    p[kDecay].define("Decay", "sec", 4.0f, 0, 10001, 3, 10001, 4);
    // At the maximum, 10001, the decay is infinite and the envelope holds its level.
    p[kDecay].setInfiniteAtMax(true);
    // Parameter 9 exists but receives no definition.
    p[kSymmetry].define("Symmetry", "%", 0.0f, 4, 96, 2, 50, 0);
    p[kPhase].define("Phase", "%", 0.0f, 0, 99, 2, 0, 0);
    p[kKeyTrack].define("KeyTrack", "%", 0.0f, -100, 100, 0, 0, 0);
    endDefinition();
}

std::int32_t LFO_c::getModuleId() { return kModuleId; }

void LFO_c::enterEnvelopeStage(int k) {
    static const int kTimeParam[3] = {kDelay, kAttack, kDecay};
    static const float kStageTarget[3] = {0.0f, 1.0f, 0.0f};
    // A stage of zero steps jumps straight to its target and falls through to the next stage. With
    // delay and attack both zero, the level becomes 1 and the decay begins.
    for (;;) {
        envStage = k;
        if (k < kEnvDelay || k > kEnvDecay) {
            // After the decay: silent for good.
            envStage = kEnvDone;
            envLevel = 0.0f;
            envTarget = 0.0f;
            envSlope = 0.0f;
            envSteps = kNever;
            return;
        }
        const Parameter_c& time = currentParameters[kTimeParam[k]];
        // An infinite time holds the current level with kNever steps.
        if (time.isAtInfinity()) {
            envTarget = envLevel;
            envSlope = 0.0f;
            envSteps = kNever;
            return;
        }
        envTarget = kStageTarget[k];
        const int steps = controlSteps(time.getFloat());
        if (steps == 0) {
            envLevel = envTarget;
            ++k;
            continue;
        }
        envSteps = steps;
        // Example: level 0, target 1 and 4 steps give slope 0.25.
        envSlope = safeDivide(envTarget - envLevel, static_cast<float>(steps));
        return;
    }
}

void LFO_c::emit() {
    wave.slope = clampf(wave.slope, -2.0f, 2.0f);
    envSlope = clampf(envSlope, -1.01f, 1.01f);
    // The segment lasts until the wave or the envelope ends, whichever comes first. The product of
    // the two ramps becomes the straight line between its end values. Example: wave 0.5 at slope
    // 0.1, level 0.2 at slope 0.1, n 2: value 0.1, end 0.7 x 0.4 = 0.28, increment 0.09.
    int n = wave.steps < envSteps ? wave.steps : envSteps;
    if (n < 0) n = 0;
    const float nf = static_cast<float>(n);
    const float value = wave.value * envLevel;
    float increment = 0.0f;
    if (n > 0) {
        const float waveEnd = clampf(wave.value + nf * wave.slope, -1.0f, 1.0f);
        const float levelEnd = clampf(envLevel + nf * envSlope, 1e-6f, 1.0f);
        increment = (waveEnd * levelEnd - value) / nf;
    }
    *valueCell = value;
    *incrementCell = increment;
    *counterCell = n;
    wave.steps -= n;
    // kNever is never counted down, so a held stage stays held.
    if (envSteps != kNever) envSteps -= n;
    wave.value = clampf(wave.value + nf * wave.slope, -1.01f, 1.01f);
    envLevel = clampf(envLevel + nf * envSlope, -0.01f, 1.01f);
}

void LFO_c::noteOn(int set, Note_c note, bool keepState, bool legato) {
    if (keepState && !legato && outputEnabled) {
        // Take back the part of the last segment the voice has not consumed.
        const int r = *counterCell > 0 && *counterCell != kNever ? *counterCell : 0;
        wave.steps += r;
        wave.value = clampf(wave.value - static_cast<float>(r) * wave.slope, -1.0001f, 1.0001f);
    }
    startWave(set, note, keepState, legato);
    // A legato note with kept state only restarts the wave; the envelope goes on.
    if (keepState && legato) return;
    if (!ready()) return;
    // Without kept state the envelope starts from 0, and random waveforms keep their position.
    if (!keepState) {
        if (!LFOWave_c::isRandom(waveform())) placeWave(currentParameters[kPhase].getFloat());
        envLevel = 0.0f;
    }
    enterEnvelopeStage(kEnvDelay);
    emit();
}

void LFO_c::nextSegment() {
    if (!ready()) return;
    if (envSteps <= 0) enterEnvelopeStage(envStage + 1);
    if (wave.steps <= 0) computeWaveSegment();
    emit();
}

void LFO_c::setPhase(float x) {
    if (!ready()) return;
    placeWave(x);
    envStage = kEnvDone;
    envLevel = 1.0f;
    envTarget = 1.0f;
    envSlope = 0.0f;
    envSteps = kNever;
    emit();
}

void LFO_c::retime(float offset) {
    // Changes under 0.001 are ignored; before the LFO is ready, only the offset is stored.
    if (std::fabs(offset - speedOffset) < 0.001f) return;
    if (!ready()) {
        speedOffset = offset;
        return;
    }
    wave.slope = clampf(wave.slope, -1.0f, 1.0f);
    envSlope = clampf(envSlope, -1.0f, 1.0f);
    const int r = *counterCell > 0 && *counterCell != kNever ? *counterCell : 0;
    const float rf = static_cast<float>(r);
    wave.steps += r;
    if (envSteps != kNever) envSteps += r;
    wave.value = clampf(wave.value - rf * wave.slope, -2.05f, 2.05f);
    envLevel = clampf(envLevel - rf * envSlope, -2.05f, 2.05f);

    // The rest of the wave segment at the new speed, ending where it would have ended.
    const float end = wave.value + static_cast<float>(wave.steps) * wave.slope;
    // Speed factor 2^(2 x (old - new)). Example: raising the offset by 0.5 turns 100 steps into
    // 50. The slope is recomputed so the segment still ends at end, and at least one step remains.
    const double scaled = std::round(static_cast<double>(wave.steps) * std::exp2(2.0 * (speedOffset - offset)));
    const int steps = scaled >= static_cast<double>(kNever) ? kNever : (scaled >= 1.0 ? static_cast<int>(scaled) : 1);
    wave.steps = steps;
    wave.slope = (end - wave.value) / static_cast<float>(steps);
    speedOffset = offset;
    emit();
}

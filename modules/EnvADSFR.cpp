#include "modules/EnvADSFR.h"

#include <cmath>

#include "framework/Support.h"

void EnvADSFR_c::defineParameters(ParaSet_c** shared, int setCount) {
    Parameter_c* p = beginDefinition(shared, setCount, kParamCount, 200);
    if (p == nullptr) return;
    p[kATime].define("A Time", "sec", 4.0f, 1, 10000, 3, 1, 0);
    p[kDTime].define("D Time", "sec", 4.0f, 1, 10000, 3, 1, 0);
    p[kSLevel].define("S Level", "", 2.0f, 0, 1000, 3, 1000, 0);
    p[kFTime].define("F Time", "", 0.0f, -1000, 1000, 2, 0, 0);
    p[kRTime].define("R Time", "sec", 4.0f, 1, 10000, 3, 1, 0);
    p[kPitchScale].define("Pitch Scal", "%", 0.0f, -100, 100, 0, 0, 0);
    p[kVelocityScale].define("Veloc.Scal", "%", 0.0f, -100, 100, 0, 0, 0);
    p[kVelocityAttack].defineSwitch("Velocity Attack", 1);
    p[kLogDecay].defineSwitch("Log Decay", 1);
    p[kACurve].define("A c", "", 0.0f, 15, 185, 2, 71, 0);
    p[kDCurve].define("D c", "", 0.0f, 15, 185, 2, 33, 0);
    p[kFCurve].define("F c", "", 0.0f, 15, 185, 2, 90, 0);
    p[kRCurve].define("R c", "", 0.0f, 15, 185, 2, 33, 0);
    p[kSync].defineSwitch("Sync", 0);
    p[kASync].define("ASync", "16th", 0.0f, 0, 9600, 2, 100, 0);
    p[kDSync].define("DSync", "16th", 0.0f, 0, 9600, 2, 100, 0);
    p[kFSync].define("FSync", "16th", 0.0f, -9600, 9600, 2, 0, 0);
    p[kRSync].define("RSync", "16th", 0.0f, 0, 9600, 2, 100, 0);
    endDefinition();
}

std::int32_t EnvADSFR_c::getModuleId() { return kModuleId; }

void EnvADSFR_c::noteOn(int set, Note_c note, bool keepState, bool legato) {
    Envelope_c::noteOn(set, note, keepState, legato);
    if (!legato) curve.clear();
    const Parameter_c* p = currentParameters;
    if (p == nullptr || !outputEnabled) return;

    // At 100 % "Pitch Scal" the times halve for each octave above the key-tracking centre.
    pitchTimeFactor = 1.0f;
    velocityTimeFactor = 1.0f;
    applyKeyTracking(pitchTimeFactor, -p[kPitchScale].getFloat() * 0.01f);
    applyVelocity(velocityTimeFactor, p[kVelocityScale].getFloat() * 0.01f);
    if (!(velocityTimeFactor >= 1e-7f)) velocityTimeFactor = 1e-7f;
    if (velocityTimeFactor > 1e6f) velocityTimeFactor = 1e6f;

    if (!keepState) *valueCell = 0.0f;
    if (!legato) {
        finished = false;
        setStage(kAttack);
    }
}

void EnvADSFR_c::noteOff(int set, Note_c note) {
    Envelope_c::noteOff(set, note);
    if (!outputEnabled) return;
    if (finished) {
        *counterCell = kNever;
        return;
    }
    // A killed envelope keeps its 5 ms ramp: a late note end must not bring back a long release.
    if (stage == kStageKilled) return;
    releasedEarly = stage < kSustain;
    setStage(kRelease);
}

void EnvADSFR_c::finish() {
    stage = kEnd;
    *valueCell = 0.0f;
    *incrementCell = 0.0f;
    *counterCell = kNever;
    finished = true;
}

void EnvADSFR_c::setStage(int newStage) {
    if (!outputEnabled) return;
    const Parameter_c* p = currentParameters;
    if (p == nullptr) return;

    const float remembered = *valueCell;
    stage = newStage;
    const bool curved = p[kLogDecay].getBool();

    // A release after a note end in attack or decay is computed from full level and entered at the
    // level the envelope had reached.
    const bool fromFull = newStage == kRelease && releasedEarly;
    const float start = fromFull ? 1.0f : remembered;

    const bool sync = p[kSync].getBool();
    const float fade = sync ? p[kFSync].getFloat() : p[kFTime].getFloat();
    const float sustain = p[kSLevel].getFloat();

    switch (newStage) {
        case kAttack: target = 1.0f; break;
        case kDecay: target = sustain; break;
        case kSustain: target = fade < 0.0f ? 0.0f : (fade > 0.0f ? 1.0f : sustain); break;
        default: target = 0.0f; break;
    }

    // "Velocity Attack": the velocity scales the attack only; every later stage runs unscaled (also a
    // release that follows a note end during the attack).
    if (newStage > kAttack && newStage < kEnd && p[kVelocityAttack].getBool()) velocityTimeFactor = 1.0f;

    int n = 0;
    if (newStage < 0 || !(sampleRate > 0.0f)) {
        n = 0;
    } else if (newStage >= kEnd) {
        n = kNever;
    } else {
        float t = 0.0f;
        if (sync) {
            static const int kSyncParam[4] = {kASync, kDSync, kFSync, kRSync};
            t = sixteenthsToSeconds(std::fabs(p[kSyncParam[newStage]].getFloat()));
        } else {
            const float scale = velocityTimeFactor * pitchTimeFactor;
            switch (newStage) {
                case kAttack:
                    t = p[kATime].getFloat() / velocityTimeFactor * pitchTimeFactor;
                    modulateTime(t, 0);
                    break;
                case kDecay:
                    t = p[kDTime].getFloat() * scale;
                    modulateTime(t, 1);
                    break;
                case kSustain: {
                    const float fadeTime = p[kFTime].getFloat();
                    t = fadeTime != 0.0f ? (10.01f - std::fabs(fadeTime)) * scale : 99999.0f;
                    break;
                }
                default:
                    t = p[kRTime].getFloat() * scale;
                    modulateTime(t, 2);
                    break;
            }
        }
        n = controlSteps(t);
        if (n == 0) n = 1;
    }

    float increment = n > 0 ? safeDivide(target - start, static_cast<float>(n)) : 0.0f;

    // A sustain at level 0 without a fade ends the envelope at once (the voice is freed while the key is
    // still down). The fade setting is the one in use: "FSync" under "Sync", else "F Time".
    if (newStage == kSustain && std::fabs(start) < 0.0001f && fade == 0.0f) {
        finish();
        return;
    }

    if (curved) {
        static const int kCurveParam[4] = {kACurve, kDCurve, kFCurve, kRCurve};
        const float cv = (newStage >= 0 && newStage < kEnd) ? p[kCurveParam[newStage]].getFloat() : 1.0f;
        if (curve.build(start, target, n, cv, sampleRate)) {
            increment = curve.current().increment;
            n = curve.current().steps;
        } else {
            curve.clear();
        }
    } else {
        curve.clear();
    }

    *incrementCell = increment;
    *counterCell = n;

    if (fromFull) {
        *valueCell = remembered;
        if (curved && curve.count() > 0) {
            curve.enterAt(remembered);
            *incrementCell = curve.current().increment;
            *counterCell = curve.current().steps;
        } else {
            // The same slope from the lower level.
            const double steps = static_cast<double>(n) * remembered;
            *counterCell = steps >= static_cast<double>(kNever) ? kNever : (steps >= 1.0 ? static_cast<int>(steps) : 1);
        }
    }
}

void EnvADSFR_c::nextSegment() {
    if (!outputEnabled) return;
    // The end of the kill ramp always ends the envelope, whatever pieces were left.
    if (stage == kStageKilled) {
        finish();
        return;
    }
    const bool curved = currentParameters != nullptr && currentParameters[kLogDecay].getBool();
    if (curved && curve.advance()) {
        *incrementCell = curve.current().increment;
        *counterCell = curve.current().steps;
        return;
    }
    // The stage's ramp is complete: land exactly where it was heading (its last piece, or the target),
    // so that rounding over a long ramp cannot keep a fade a hair above the level that ends the envelope.
    if (stage >= kAttack && stage <= kSustain) *valueCell = (curved && curve.count() > 0) ? curve.current().endLevel : target;
    switch (stage) {
        case kSustain:
            *incrementCell = 0.0f;
            *counterCell = kNever;
            if (std::fabs(*valueCell) < 0.0001f) finish();
            break;
        case kAttack:
        case kDecay:
            setStage(stage + 1);
            break;
        default:
            finish();
            break;
    }
}

/*
 * Computes a voice's pitch glide at note start and ramps it to zero over one segment.
 * defineParameters allocates per-set glide sources, which the voice fills through setGlideSource
 * before noteOn. noteOn picks the start offset from the mode, turns Time into a sample count, and
 * loads the value, increment and counter cells. nextSegment then holds the result still.
 */
#include "modules/RampGlide.h"

#include <cmath>
#include <new>

#include "framework/Support.h"

void RampGlide_c::defineParameters(ParaSet_c** shared, int setCount) {
    // Every glide keeps its own sources, whoever defines the shared parameters.
    const int count = setCount > 0 ? setCount : 1;
    // With nothrow, a failed allocation leaves the pointer null instead of throwing; sourceCount
    // then stays 0, so every accessor falls back to no source (-1, no flag).
    sourceNote.reset(new (std::nothrow) int[count]);
    sourceFlag.reset(new (std::nothrow) unsigned char[count]);
    sourceCount = (sourceNote && sourceFlag) ? count : 0;
    for (int i = 0; i < sourceCount; ++i) {
        sourceNote[i] = -1;
        sourceFlag[i] = 0;
    }

    Parameter_c* p = beginDefinition(shared, setCount, kParamCount, 200);
    if (p == nullptr) return;
    p[kGlideMode].defineEnum("Glide Mode", "", 0, 3, 4, 0, "Off Held On Bend", nullptr);
    p[kBend].define("Bend", "semi", 0.0f, -48, 48, 0, 0, 0);
    p[kTime].define("Time", "sec", 4.0f, 1, 1200, 3, 30, 0);
    p[kConst].defineEnum("Const", "", 0, 1, 4, 0, "TimeRate", nullptr);
    endDefinition();
}

std::int32_t RampGlide_c::getModuleId() { return kModuleId; }

int RampGlide_c::clampSet(int set) const {
    if (set < 0) return 0;
    // Out-of-range sets clamp to the ends: with 4 sets, -2 maps to 0 and 9 maps to 3.
    return set >= sourceCount ? sourceCount - 1 : set;
}

void RampGlide_c::setGlideSource(int set, int note, bool flag) {
    if (sourceCount < 1) return;
    const int s = clampSet(set);
    sourceNote[s] = note;
    sourceFlag[s] = flag ? 1 : 0;
}

int RampGlide_c::getSourceNote(int set) const { return sourceCount < 1 ? -1 : sourceNote[clampSet(set)]; }

void RampGlide_c::noteOn(int set, Note_c note, bool keepState, bool legato) {
    Modulator_c::noteOn(set, note, keepState, legato);
    const Parameter_c* p = currentParameters;
    if (p == nullptr || !outputEnabled) return;

    const int s = sourceCount > 0 ? clampSet(currentSet) : -1;
    const int from = s >= 0 ? sourceNote[s] : -1;
    const bool flag = s >= 0 && sourceFlag[s] != 0;
    // Distance in pitch units: gliding from note 60 to note 72 gives (60 - 72) x 1/48 = -0.25.
    const float d = from < 0 ? 0.0f : static_cast<float>(from - currentNote.note) * kSemitone;

    const int mode = p[kGlideMode].getValue();
    const float current = *valueCell;
    float offset = 0.0f;
    switch (mode) {
        case kModeHeld: offset = flag ? d + (keepState ? current : 0.0f) : 0.0f; break;
        case kModeOn: offset = d + (keepState ? current : 0.0f); break;
        case kModeBend: offset = p[kBend].getFloat() * kSemitone; break;
        default: offset = 0.0f; break;
    }
    // The negated >= also sends NaN to -1, so the offset always ends within -1..1.
    if (!(offset >= -1.0f)) offset = -1.0f;
    if (offset > 1.0f) offset = 1.0f;

    // In Rate mode "Time" is the time for 4 octaves.
    double t = p[kTime].getFloat();
    // Scaling by |d| makes the time proportional to the distance: Time 4 s and d = -0.25 give 1 s.
    if ((mode == kModeHeld || mode == kModeOn) && p[kConst].getValue() == kConstRate) t *= std::fabs(d);

    const double real = t * static_cast<double>(sampleRate) + 0.5;
    // At 48000 Hz, 1 s gives 48000 steps. Anything under one sample still gives 1 step, so the
    // division below never sees 0.
    const int steps = real >= static_cast<double>(kNever) ? kNever : (real >= 1.0 ? static_cast<int>(real) : 1);
    *valueCell = offset;
    *incrementCell = safeDivide(-offset, static_cast<float>(steps));
    *counterCell = steps;
    target = 0.0f;
}

void RampGlide_c::nextSegment() {
    if (!outputEnabled) return;
    *incrementCell = 0.0f;
    *counterCell = kNever;
}

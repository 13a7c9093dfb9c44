/*
 * Refreshes a processor's derived values at each note start. Renders a mono input into stereo with
 * ramped level and pan, stepping 8 samples per control value as RingMod_c does.
 */
#include "modules/VariatorTone.h"

#include <algorithm>

VariatorTone_c::VariatorTone_c() = default;

VariatorTone_c::~VariatorTone_c() = default;

void VariatorTone_c::noteOn(int set, Note_c note, bool keepState, bool legato) {
    VariatorBase_c::noteOn(set, note, keepState, legato);
    // Passes currentSet as the base call leaves it, not the set argument.
    parametersChanged(kChangeNoteStart, currentSet, -1);
}

void VariatorTone_c::startNote(int set, Note_c note, bool keepState) {
    VariatorBase_c::startNote(set, note, keepState);
    parametersChanged(kChangeNoteStart, currentSet, -1);
}

void VariatorTone_c::reservedToneSlot() {}

void VariatorTone_c::processLevelPan(int count, const float* levelBuffer, const float* panBuffer,
                                     float& levelState, float& panState) {
    if (count <= 0 || levelBuffer == nullptr || panBuffer == nullptr) return;
    const float* in = readMono(input, count);
    if (in == nullptr) return;
    float* left = nullptr;
    float* right = nullptr;
    if (!beginStereoWrite(output, count, left, right)) return;
    levelPanStage(in, left, right, count, levelBuffer, panBuffer, levelState, panState);
    endStereoWrite(output);
}

void VariatorTone_c::levelPanStage(const float* in, float* left, float* right, int count,
                                   const float* levelBuffer, const float* panBuffer, float& levelState,
                                   float& panState) {
    float level = levelState, pan = panState;
    for (int start = 0, step = 0; start < count; start += 8, ++step) {
        const float levelInc = (levelBuffer[step] - level) * 0.125f;
        // Pan is clamped to -1..1; level is not clamped.
        const float target = std::min(1.0f, std::max(-1.0f, panBuffer[step]));
        const float panInc = (target - pan) * 0.125f;
        const int end = std::min(start + 8, count);
        for (int n = start; n < end; ++n) {
            level += levelInc;
            pan += panInc;
            // Pan -1 gives left 2x and right 0; pan 0 gives 1x on each side; pan 1 gives left 0
            // and right 2x.
            const float p = pan + 1.0f;
            const float x = in[n] * level;
            left[n] += (2.0f - p) * x;
            right[n] += p * x;
        }
    }
    // The ramped values are stored back so the next block continues from them.
    levelState = level;
    panState = pan;
}

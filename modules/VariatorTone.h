// Base of the per-voice signal processors (filter, ring modulator): note starts recompute the
// derived values for the note, and a stereo level-and-pan output stage.
#pragma once

#include "modules/VariatorBase.h"

class VariatorTone_c : public VariatorBase_c {
public:
    VariatorTone_c();
    ~VariatorTone_c() override;

    // Audio thread. Each calls parametersChanged(kChangeNoteStart, set, -1) after the base behaviour.
    void noteOn(int set, Note_c note, bool keepState, bool legato) override;
    void startNote(int set, Note_c note, bool keepState) override;

    // ---- Operations added by VariatorTone_c, in slot order (audio thread).
    virtual void reservedToneSlot();
    // Stereo output stage: the mono input buffer goes into the left and right outputs with a level
    // and a pan (-1..1) read once per control step from the given buffers; both ramp per sample over
    // the step. Left gain (2 - p) x level, right gain p x level, with p = pan + 1.
    virtual void processLevelPan(int count, const float* levelBuffer, const float* panBuffer,
                                 float& levelState, float& panState);

    // The stage itself on plain arrays (adds into left and right).
    static void levelPanStage(const float* in, float* left, float* right, int count,
                              const float* levelBuffer, const float* panBuffer, float& levelState,
                              float& panState);
};

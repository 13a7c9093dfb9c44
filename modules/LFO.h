// The voice LFO: LFOSimp_c with a delay-attack-decay envelope on its output, a start phase and a
// mono mode in which every voice follows the instrument's shared phase. Each voice owns three.
#pragma once

#include <cstdint>

#include "modules/LFOSimp.h"

class LFO_c : public LFOSimp_c {
public:
    enum Param {
        kDelay = 6,
        kAttack = 7,
        kDecay = 8,  // its maximum means infinite
        kPhase = 11,
        kKeyTrack = 12,  // stored only
        kParamCount = 13,
    };
    enum EnvelopeStage { kEnvDelay = 0, kEnvAttack = 1, kEnvDecay = 2, kEnvDone = 3 };
    static constexpr std::int32_t kModuleId = makeModuleId("ML01");

    void defineParameters(ParaSet_c** shared, int setCount) override;
    std::int32_t getModuleId() override;
    void noteOn(int set, Note_c note, bool keepState, bool legato) override;  // audio thread
    void nextSegment() override;                                            // audio thread
    // Mono mode (the slot of setPhase): the wave at phase x, the envelope at 1 with no stages. Audio thread.
    void setPhase(float x) override;
    void syncToPhase(float x) { setPhase(x); }

    // A new speed offset in the middle of a segment: the unconsumed part of the last segment is taken
    // back and the rest of the segment runs at the new speed. Audio thread.
    void retime(float offset);

    float getEnvelopeLevel() const { return envLevel; }
    int getEnvelopeStage() const { return envStage; }

private:
    void enterEnvelopeStage(int k);
    void emit();

    float envLevel = 0.0f;
    int envStage = kEnvDone;
    float envTarget = 0.0f;
    float envSlope = 0.0f;
    int envSteps = kNever;
};

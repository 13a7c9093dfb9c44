// The ADSFR envelope: attack, decay, sustain with an optional fade, release, end; a level 0..1.
// Stage times follow the key and the velocity or are set in sixteenth notes of the host tempo, and
// every stage can be curved (pieces of EnvCurve_c). Each voice owns two: the amplitude envelope, whose
// end frees the voice, and the filter envelope.
#pragma once

#include <cstdint>

#include "modules/EnvCurve.h"
#include "modules/Envelope.h"

class EnvADSFR_c : public Envelope_c {
public:
    enum Param {
        kVersion = 0,
        kATime = 1,
        kDTime = 2,
        kSLevel = 3,
        kFTime = 4,
        kRTime = 5,
        kPitchScale = 6,
        kVelocityScale = 7,
        kVelocityAttack = 8,
        kLogDecay = 9,
        kACurve = 10,
        kDCurve = 11,
        kFCurve = 12,
        kRCurve = 13,
        kSync = 14,
        kASync = 15,
        kDSync = 16,
        kFSync = 17,
        kRSync = 18,
        kParamCount = 19,
    };
    enum Stage { kAttack = 0, kDecay = 1, kSustain = 2, kRelease = 3, kEnd = 4 };
    static constexpr std::int32_t kModuleId = makeModuleId("ME03");

    void defineParameters(ParaSet_c** shared, int setCount) override;
    std::int32_t getModuleId() override;
    // keepState: the voice was taken from a sounding note, so the level is kept. legato: the stages
    // go on. Audio thread.
    void noteOn(int set, Note_c note, bool keepState, bool legato) override;
    // Into the release (or, after the end, nothing more). Audio thread.
    void noteOff(int set, Note_c note) override;
    void nextSegment() override;

    // Set when the envelope has reached its end; the voice reads it. Audio thread.
    bool isFinished() const { return finished; }
    float getPitchTimeFactor() const { return pitchTimeFactor; }
    float getVelocityTimeFactor() const { return velocityTimeFactor; }
    const EnvCurve_c& getCurve() const { return curve; }

protected:
    void setStage(int newStage);
    void finish();

    float pitchTimeFactor = 1.0f;
    float velocityTimeFactor = 1.0f;
    bool finished = false;
    bool releasedEarly = false;
    EnvCurve_c curve;
};

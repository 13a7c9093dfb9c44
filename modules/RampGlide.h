// Portamento of a voice: a pitch offset (1.0 = 4 octaves) that starts at the distance from the
// previous note (or at a fixed bend) and ramps linearly to 0 in one segment.
#pragma once

#include <cstdint>
#include <memory>

#include "modules/Modulator.h"

class RampGlide_c : public Modulator_c {
public:
    enum Param { kVersion = 0, kGlideMode = 1, kBend = 2, kTime = 3, kConst = 4, kParamCount = 5 };
    enum Mode { kModeOff = 0, kModeHeld = 1, kModeOn = 2, kModeBend = 3 };
    enum Const { kConstTime = 0, kConstRate = 1 };
    static constexpr std::int32_t kModuleId = makeModuleId("MRG0");
    static constexpr float kSemitone = 0.020833334f;  // 1/48 of the pitch unit

    // Also allocates, per set, the note to glide from (-1 = none) and the glide flag. UI/host thread.
    void defineParameters(ParaSet_c** shared, int setCount) override;
    std::int32_t getModuleId() override;
    void noteOn(int set, Note_c note, bool keepState, bool legato) override;  // audio thread
    // The offset rests at 0. Audio thread.
    void nextSegment() override;

    // The note to glide from and the flag (Held mode glides only when it is set) for set, clamped to
    // the set count. The voice calls it before a note start. Audio thread.
    virtual void setGlideSource(int set, int note, bool flag);

    int getSourceNote(int set) const;

private:
    int clampSet(int set) const;

    std::unique_ptr<int[]> sourceNote;
    std::unique_ptr<unsigned char[]> sourceFlag;
    int sourceCount = 0;
};

// Base of the control sources of a voice (envelopes, LFOs, glide). A modulator computes nothing per
// sample: it writes linear ramp segments (a value, an increment per control step and a step count)
// into three cells owned by its voice; the voice adds the increment once per control step and asks for
// the next segment when the count runs out. Modulators run at the control rate, one eighth of the
// sample rate, so their sampleRate field holds the control rate.
#pragma once

#include "framework/Part.h"

class Modulator_c : public Part_c {
public:
    // A step count that never runs out in practice.
    static constexpr int kNever = 2147482623;
    // Stage of a modulator that was killed (5 ms ramp to 0).
    static constexpr int kStageKilled = 99;

    // Passes one eighth of the rate to the base: every time x rate gives control steps. UI/host thread.
    void setSampleRate(float rate) override;
    // Ramps the value to 0 in 5 ms (stage 99). Audio thread.
    void kill() override;

    // Binds the voice's cells: value 0, increment 0, counter never, and enables the modulator.
    // Called once when the voice is built (UI/host thread).
    virtual void connectOutput(float* value, float* increment, int* counter);
    // The voice's counter ran out: write the next segment. Audio thread.
    virtual void nextSegment();

    bool isConnected() const { return outputEnabled; }
    int getStage() const { return stage; }

protected:
    // Seconds x control rate, truncated and limited to 0..never.
    int controlSteps(double seconds) const;

    float* valueCell = nullptr;
    float* incrementCell = nullptr;
    int* counterCell = nullptr;
    bool outputEnabled = false;
    int stage = 0;
    float target = 0.0f;
};

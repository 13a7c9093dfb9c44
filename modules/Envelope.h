// Base of the envelopes: a modulator whose stage times can be modulated per note.
#pragma once

#include "modules/Modulator.h"

class Envelope_c : public Modulator_c {
public:
    // Scales a stage time by modulation input i (0..2): a = clamp(0.5 x input, -1, 1), time x about
    // 16^-a (an input of +1 quarters the time); a negative result becomes 0. Audio thread.
    virtual void modulateTime(float& time, int input);

protected:
    // The three time-modulation inputs are the first floats of the per-note scratch space (zeroed at
    // every note start; nothing in this instrument writes them).
    float modulationInput(int input) const;
};

/*
 * Reads the per-note time-modulation inputs and scales a stage time by one of them.
 */
#include "modules/Envelope.h"

#include <cstring>

float Envelope_c::modulationInput(int input) const {
    if (input < 0 || input > 2) return 0.0f;
    float v = 0.0f;
    // The inputs are copied out of the scratch bytes, so no float pointer is formed on that
    // storage.
    std::memcpy(&v, noteState + input * sizeof(float), sizeof(float));
    return v;
}

void Envelope_c::modulateTime(float& time, int input) {
    float a = 0.5f * modulationInput(input);
    if (!(a >= -1.0f)) a = -1.0f;  // also catches NaN
    if (a > 1.0f) a = 1.0f;
    const double m = -a;
    const double p = ((m * 0.05362607007876781 + 0.2480732860777168) * m + 0.695218770961068) * m + 1.0;
    const double p2 = p * p;
    time = static_cast<float>(time * (p2 * p2));
    if (!(time >= 0.0f)) time = 0.0f;
}

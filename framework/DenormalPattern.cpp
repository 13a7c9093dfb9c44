/*
 * Provides one lazily built block of alternating tiny values and a routine that tiles any block
 * over sample memory of any length.
 */
#include "framework/DenormalPattern.h"

#include <cstring>

namespace {

struct Pattern {
    float values[kDenormalPatternSize];
    Pattern() {
        float v = -1e-7f;
        for (float& x : values) {
            x = v;
            v = -v;
        }
    }
};

}  // namespace

const float* denormalPattern() {
    static const Pattern pattern;  // initialised once, thread-safe
    return pattern.values;
}

void fillDenormalPattern(float* destination, int n, const float* pattern) {
    if (destination == nullptr || n <= 0) return;
    if (pattern == nullptr) pattern = denormalPattern();
    while (n > 0) {
        // Whole blocks first, then the rest from the pattern's start; n = 600 copies 256, 256,
        // then 88.
        const int piece = n < kDenormalPatternSize ? n : kDenormalPatternSize;
        std::memcpy(destination, pattern, static_cast<std::size_t>(piece) * sizeof(float));
        destination += piece;
        n -= piece;
    }
}

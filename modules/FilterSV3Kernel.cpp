#include "modules/FilterSV3Kernel.h"

#include <algorithm>

#include "modules/FilterSV3KernelLoops.h"

namespace {

// The filter's input as an array.
struct ArraySource {
    const float* in;
    void beginStep(int) {}
    float next(int n) const { return in[n]; }
};

}  // namespace

FilterSV3Kernel_c::FilterSV3Kernel_c() = default;

void FilterSV3Kernel_c::setSampleRate(float sampleRate) {
    if (!(sampleRate > 0.0f)) return;
    k_ = filtersv3::clampF(0.2f * 44100.0f / sampleRate, 0.02f, 0.2f);
}

void FilterSV3Kernel_c::resetState() {
    lp1_ = bp1_ = 0.0;
    lp2_ = bp2_ = 0.0;
    fmValue_ = 1.0f;
    level_ = 0.0f;
    levelInc_ = 0.0f;
    firstBlock_ = true;
}

void FilterSV3Kernel_c::setType(int type) { type_ = std::clamp(type, 1, 8); }

void FilterSV3Kernel_c::startCoefficient(float cutoff) {
    // The coefficient starts at the note's first cutoff, without smoothing or rate factor.
    const float u = filtersv3::clampF(cutoff, 0.0f, 1.0f);
    g_ = expApprox(10.0f * u - 5.0f) * 0.03125f;
    firstBlock_ = false;
}

void FilterSV3Kernel_c::process(const float* in, const float* fm, float* out, int count,
                                const float* cutoff, const float* resonance, const float* amplitude) {
    processRange(in, fm, out, 0, count, cutoff, resonance, amplitude);
}

void FilterSV3Kernel_c::processRange(const float* in, const float* fm, float* out, int start, int end,
                                     const float* cutoff, const float* resonance, const float* amplitude) {
    if (in == nullptr) return;
    ArraySource source{in};
    processWith(source, fm, out, start, end, cutoff, resonance, amplitude);
}

// Row 0 of a voice's two oscillators for one control step, as plain data (lane 0 oscillator a, lane 1
// oscillator b), for the AVX renderer of OscDigital3_c::renderPair.
#pragma once

namespace oscdigital3 {

struct StepLanes {
    double phase[2];      // before the step's first sample (below 2048); the renderer advances it
    double increment[2];  // table units per sample, at most 1024
    double split[2], slopeA[2], slopeB[2];
    float amp[2];
    const float* table[2];  // mixed tables: sample 1024 repeats sample 0
    int shape;              // 0 undistorted, 1 the lower symmetry line, 2 the higher, 3 by the split
};

// Samples first..last-1 of the step, added into outA and outB (when they are one buffer, a's sample
// first), two samples per loop. The same operations as the baseline pair loop, lane by lane, so the
// same results. Audio thread; only when the processor has AVX (platform::useAvx).
__attribute__((target("avx"))) void renderStepAvx(StepLanes& lanes, float* outA, float* outB, int first, int last);

}  // namespace oscdigital3

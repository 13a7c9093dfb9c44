// The chorus kernel's control step of eight samples with four taps, two samples at a time in 256-bit
// vectors (Chorus1KernelAvx2.cpp, compiled for AVX2). Reached only after the processor check
// (vectorunits::usableBits() >= 256).
#pragma once

#include <emmintrin.h>

#include <cstdint>

namespace chorus1 {

// Samples w..w + 7 of the input x into the line, and the four taps of each added into left and right
// with the gains, as Chorus1Kernel_c::run does it sample by sample: the same operations in the same
// order on every value (each sample is written before its own taps are read; the read positions
// advance by one add per sample). p01, p23: the taps' read positions, advanced by eight samples;
// d01, d23: their per-sample rates (in registers, as the caller holds them: halves stored apart and
// loaded whole would wait for the stores). left, right and x are distinct or the same buffer.
void fourTapStepAvx2(float* line, unsigned mask, std::uint64_t w, const float* x, float* left, float* right,
                     __m128d& p01, __m128d& p23, __m128d d01, __m128d d23, float dry, float main, float cross);

}  // namespace chorus1

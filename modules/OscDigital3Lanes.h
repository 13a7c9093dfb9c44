// Row 0 of a voice's two oscillators (lane 0 oscillator a, lane 1 oscillator b), for
// OscDigital3_c::renderPair: one sample of both as the baseline and AVX loops share it, and one
// control step as plain data for the AVX renderer.
#pragma once

#include <emmintrin.h>

namespace oscdigital3 {

// How the symmetry bends the table positions in a control step: 0 not at all, 1 the lower of the
// two symmetry lines, 2 the higher, 3 by the split (one oscillator each way).
enum Shape { kUndistorted = 0, kLower = 1, kHigher = 2, kMixed = 3 };

// A phase of 1024 or more wraps. A (rarely taken) branch rather than a masked subtraction, so that
// from one sample to the next the phase depends on the addition only. The functions here are
// internal to each translation unit (the AVX one is built for another target), always inlined.
[[gnu::always_inline]] static inline __m128d wrapPhases(__m128d p) {
    const __m128d cycle = _mm_set1_pd(1024.0);
    const __m128d over = _mm_cmpge_pd(p, cycle);
    if (__builtin_expect(_mm_movemask_pd(over) != 0, 0)) p = _mm_sub_pd(p, _mm_and_pd(over, cycle));
    return p;
}

// The table positions: the first half of the table spans the cycle up to the split (the line
// phase x slopeA), the second half the rest (the line (phase - split) x slopeB + 512). The two lines
// meet at the split; with u < 1 the first is the steeper, so the position is the lower of the two,
// with u > 1 the higher; with u = 1 both are the phase.
template <int S>
[[gnu::always_inline]] static inline __m128d tablePositions(__m128d p, __m128d split, __m128d slopeA, __m128d slopeB) {
    if constexpr (S == kUndistorted) {
        return p;
    } else {
        const __m128d low = _mm_mul_pd(p, slopeA);
        const __m128d high = _mm_add_pd(_mm_mul_pd(_mm_sub_pd(p, split), slopeB), _mm_set1_pd(512.0));
        if constexpr (S == kLower) return _mm_min_pd(low, high);
        else if constexpr (S == kHigher) return _mm_max_pd(low, high);
        else {  // one oscillator each way: choose by the split
            const __m128d below = _mm_cmplt_pd(p, split);
            return _mm_or_pd(_mm_and_pd(below, low), _mm_andnot_pd(below, high));
        }
    }
}

// Samples i and i + 1 of a table in lanes 0 and 1: a wave set's table is followed by a copy of its
// first samples, so sample 1024 is sample 0.
[[gnu::always_inline]] static inline __m128 tablePair(const float* table, int i) {
    return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(table + i)));
}

// One sample of both oscillators (lanes 0 and 1 of the result): wraps the phases, interpolates each
// table at its position, scales by amp, and advances the phases by their increments.
template <int S>
[[gnu::always_inline]] static inline __m128 pairSample(__m128d& phase, __m128d increment, __m128d split, __m128d slopeA,
                                                       __m128d slopeB, __m128 amp, const float* tableA,
                                                       const float* tableB) {
    constexpr int mask = 1023;
    phase = wrapPhases(phase);
    const __m128d t = tablePositions<S>(phase, split, slopeA, slopeB);
    const __m128i whole = _mm_cvttpd_epi32(t);  // t >= 0: truncation is the floor
    const __m128 frac = _mm_cvtpd_ps(_mm_sub_pd(t, _mm_cvtepi32_pd(whole)));
    const int iA = _mm_cvtsi128_si32(whole) & mask;
    const int iB = _mm_cvtsi128_si32(_mm_shuffle_epi32(whole, 1)) & mask;
    const __m128 x01 = _mm_unpacklo_ps(tablePair(tableA, iA), tablePair(tableB, iB));
    const __m128 x0 = x01;                       // lanes 0 and 1: sample i of a and of b
    const __m128 x1 = _mm_movehl_ps(x01, x01);  // lanes 0 and 1: sample i + 1 of a and of b
    const __m128 r = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_sub_ps(_mm_set1_ps(1.0f), frac), x0), _mm_mul_ps(frac, x1)), amp);
    phase = _mm_add_pd(phase, increment);
    return r;
}

// Adds a(n) and b(n) (lanes 0 and 1 of r) into the outputs; into one buffer a's sample first.
[[gnu::always_inline]] static inline void addSample(float* outA, float* outB, int n, __m128 r) {
    if (outA == outB) {
        outA[n] = (outA[n] + _mm_cvtss_f32(r)) + _mm_cvtss_f32(_mm_shuffle_ps(r, r, 1));
    } else {
        outA[n] += _mm_cvtss_f32(r);
        outB[n] += _mm_cvtss_f32(_mm_shuffle_ps(r, r, 1));
    }
}

struct StepLanes {
    double phase[2];      // before the step's first sample (below 2048); the renderer advances it
    double increment[2];  // table units per sample, at most 1024
    double split[2], slopeA[2], slopeB[2];
    float amp[2];
    const float* table[2];  // mixed tables: sample 1024 repeats sample 0
    int shape;              // a Shape
};

// Samples first..last-1 of the step, added into outA and outB (when they are one buffer, a's sample
// first), two samples per loop. The same operations as the baseline pair loop, lane by lane, so the
// same results. Audio thread; only when the processor has AVX (platform::useAvx).
__attribute__((target("avx"))) void renderStepAvx(StepLanes& lanes, float* outA, float* outB, int first, int last);

}  // namespace oscdigital3

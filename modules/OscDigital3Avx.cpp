// The oscillator pair's samples two at a time in 256-bit vectors: lanes a(n), b(n), a(n + 1),
// b(n + 1). Built for AVX and reached only after the processor check. The phases still advance one
// sample after the other (each sample's wrap depends on the one before), with the baseline loop's
// operations; everything after them (table position, interpolation, level) runs on four lanes.
#include <immintrin.h>

#include "modules/OscDigital3Lanes.h"

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC push_options
#pragma GCC target("avx")
#endif
#define ZELKA_AVX __attribute__((target("avx")))

namespace {

constexpr int kMask = 1023;

using namespace oscdigital3;

// tablePositions on four lanes.
template <int Shape>
ZELKA_AVX inline __m256d position4(__m256d p, __m256d split, __m256d slopeA, __m256d slopeB) {
    if constexpr (Shape == kUndistorted) {
        return p;
    } else {
        const __m256d low = _mm256_mul_pd(p, slopeA);
        const __m256d high = _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(p, split), slopeB), _mm256_set1_pd(512.0));
        if constexpr (Shape == kLower) return _mm256_min_pd(low, high);
        else if constexpr (Shape == kHigher) return _mm256_max_pd(low, high);
        else {  // one oscillator each way: choose by the split (masks: the compiler keeps them branch-free)
            const __m256d below = _mm256_cmp_pd(p, split, _CMP_LT_OQ);
            return _mm256_or_pd(_mm256_and_pd(below, low), _mm256_andnot_pd(below, high));
        }
    }
}

template <int Shape>
ZELKA_AVX void runStep(oscdigital3::StepLanes& l, float* outA, float* outB, int first, int last) {
    const float* const tableA = l.table[0];
    const float* const tableB = l.table[1];
    __m128d p = _mm_loadu_pd(l.phase);
    const __m128d inc = _mm_loadu_pd(l.increment);
    const __m128d split2 = _mm_loadu_pd(l.split), slopeA2 = _mm_loadu_pd(l.slopeA), slopeB2 = _mm_loadu_pd(l.slopeB);
    const __m256d split = _mm256_set_m128d(split2, split2);
    const __m256d slopeA = _mm256_set_m128d(slopeA2, slopeA2);
    const __m256d slopeB = _mm256_set_m128d(slopeB2, slopeB2);
    const __m128 amp = _mm_set_ps(l.amp[1], l.amp[0], l.amp[1], l.amp[0]);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128i mask = _mm_set1_epi32(kMask);
    int n = first;
    for (; n + 1 < last; n += 2) {
        const __m128d p0 = wrapPhases(p);
        const __m128d p1 = wrapPhases(_mm_add_pd(p0, inc));
        p = _mm_add_pd(p1, inc);
        const __m256d t = position4<Shape>(_mm256_set_m128d(p1, p0), split, slopeA, slopeB);
        const __m128i whole = _mm256_cvttpd_epi32(t);  // t >= 0: truncation is the floor
        const __m128 frac = _mm256_cvtpd_ps(_mm256_sub_pd(t, _mm256_cvtepi32_pd(whole)));
        const __m128i i = _mm_and_si128(whole, mask);
        // Lanes: a(n), b(n), a(n + 1), b(n + 1); samples i and i + 1 of each in one load.
        const __m128 u0 = _mm_unpacklo_ps(tablePair(tableA, _mm_cvtsi128_si32(i)), tablePair(tableB, _mm_extract_epi32(i, 1)));
        const __m128 u1 = _mm_unpacklo_ps(tablePair(tableA, _mm_extract_epi32(i, 2)), tablePair(tableB, _mm_extract_epi32(i, 3)));
        const __m128 x0 = _mm_movelh_ps(u0, u1);
        const __m128 x1 = _mm_movehl_ps(u1, u0);
        const __m128 r = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_sub_ps(one, frac), x0), _mm_mul_ps(frac, x1)), amp);
        // a(n), a(n + 1) and b(n), b(n + 1).
        const __m128 ab = _mm_shuffle_ps(r, r, _MM_SHUFFLE(3, 1, 2, 0));
        const __m128 a = ab;
        const __m128 b = _mm_movehl_ps(ab, ab);
        if (outA == outB) {
            __m128 o = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(outA + n)));
            o = _mm_add_ps(_mm_add_ps(o, a), b);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(outA + n), _mm_castps_si128(o));
        } else {
            const __m128 oa = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(outA + n)));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(outA + n), _mm_castps_si128(_mm_add_ps(oa, a)));
            const __m128 ob = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(outB + n)));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(outB + n), _mm_castps_si128(_mm_add_ps(ob, b)));
        }
    }
    if (n < last) {
        // An odd last sample: both lanes of one sample.
        addSample(outA, outB, n, pairSample<Shape>(p, inc, split2, slopeA2, slopeB2, amp, tableA, tableB));
    }
    _mm_storeu_pd(l.phase, p);
}

}  // namespace

namespace oscdigital3 {

void renderStepAvx(StepLanes& lanes, float* outA, float* outB, int first, int last) {  // AVX: declared so
    switch (lanes.shape) {
    case 0: runStep<0>(lanes, outA, outB, first, last); break;
    case 1: runStep<1>(lanes, outA, outB, first, last); break;
    case 2: runStep<2>(lanes, outA, outB, first, last); break;
    default: runStep<3>(lanes, outA, outB, first, last); break;
    }
}

}  // namespace oscdigital3

#undef ZELKA_AVX
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC pop_options
#endif

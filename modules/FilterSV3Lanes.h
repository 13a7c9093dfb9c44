// Several state-variable filters of one type side by side in vector lanes (lane i is filter i), for
// FilterSV3Kernel_c: the filters' state and block inputs as plain data, and the single-precision
// control arithmetic that the two-lane (baseline) and four-lane (AVX) kernels share. Each lane gets
// the scalar kernel's operations, in the same order, so its results are that filter's own.
#pragma once

#include <xmmintrin.h>

namespace filtersv3 {

// Up to four filters' state (read and written back) and their block's inputs.
struct LaneBlock {
    double lp1[4], bp1[4], lp2[4], bp2[4];
    float g[4], q[4], level[4], levelInc[4], k[4], fmValue[4];
    const float* in[4];
    const float* fm[4];  // all null: the plain kernel; all set: the FM kernel
    const float* cutoff[4];
    const float* resonance[4];
    const float* amplitude[4];
};

// The control step of each lane: damping q = 1 - (2 - r) r with r = clamp(res x 0.9, 0, 0.9), the
// level ramp's increment towards the amplitude, and the smoothed coefficient
// g = P(10u - 5)^4 x 0.03125 x k + 0.8 g with u the cutoff clamped to 0..1. Internal to each kernel's
// translation unit (the AVX one is built for another target), always inlined.
[[gnu::always_inline]] static inline void controlStep(__m128 cutoff, __m128 resonance, __m128 amplitude, __m128 k,
                                                      __m128 level, __m128& g, __m128& q, __m128& levelInc) {
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), two = _mm_set1_ps(2.0f);
    const __m128 r = _mm_min_ps(_mm_max_ps(_mm_mul_ps(resonance, _mm_set1_ps(0.9f)), zero), _mm_set1_ps(0.9f));
    q = _mm_sub_ps(one, _mm_mul_ps(_mm_sub_ps(two, r), r));
    levelInc = _mm_mul_ps(_mm_sub_ps(amplitude, level), _mm_set1_ps(0.125f));
    const __m128 u = _mm_min_ps(_mm_max_ps(cutoff, zero), one);
    const __m128 x = _mm_sub_ps(_mm_mul_ps(_mm_set1_ps(10.0f), u), _mm_set1_ps(5.0f));
    __m128 e = _mm_add_ps(_mm_mul_ps(x, _mm_set1_ps(0.0008231205f)), _mm_set1_ps(0.015773937f));
    e = _mm_add_ps(_mm_mul_ps(e, x), _mm_set1_ps(0.17450295f));
    e = _mm_add_ps(_mm_mul_ps(e, x), one);
    e = _mm_mul_ps(e, e);
    e = _mm_mul_ps(e, e);
    const __m128 term = _mm_mul_ps(_mm_mul_ps(e, _mm_set1_ps(0.03125f)), k);
    g = _mm_add_ps(term, _mm_mul_ps(_mm_set1_ps(0.8f), g));
}

// The FM kernel's half-pass coefficient f' = (2 - g')g'/2, g' = (0.819 v + 1)^3 g limited to
// 0.0001..1, from each lane's smoothed FM value v and coefficient g.
[[gnu::always_inline]] static inline __m128 halfPassCoefficient(__m128 v, __m128 g) {
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 b = _mm_add_ps(_mm_mul_ps(v, _mm_set1_ps(0.819f)), one);
    __m128 gp = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(b, b), b), g);
    gp = _mm_min_ps(_mm_max_ps(gp, _mm_set1_ps(0.0001f)), one);
    return _mm_mul_ps(_mm_mul_ps(_mm_sub_ps(_mm_set1_ps(2.0f), gp), gp), _mm_set1_ps(0.5f));
}

// The kernel (plain, or FM when the block has FM inputs) of type 1..8 on four filters in 256-bit
// vectors: count samples, each filter's output added into out in lane order. Built for AVX: call it
// only when the processor has AVX (platform::useAvx). Audio thread.
__attribute__((target("avx"))) void runQuadAvx(int type, LaneBlock& block, float* out, int count);

}  // namespace filtersv3

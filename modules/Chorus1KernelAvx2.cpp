// See Chorus1KernelAvx2.h. Lanes: the four taps of sample n in the low half of a register, those of
// sample n + 1 in the high half; each lane does what the baseline path (Chorus1Kernel.cpp) does in
// its own lane for one sample.
#include "modules/Chorus1KernelAvx2.h"

#include <immintrin.h>

// Everything here is compiled for AVX2 (no fused multiply-add: the baseline path rounds each multiply
// and each add).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC push_options
#pragma GCC target("avx2")
#pragma GCC optimize("fp-contract=off")
#endif
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#pragma clang fp contract(off)
#endif

namespace {

// Writes the input sample at w; line[mask + 1] mirrors line[0].
[[gnu::always_inline]] inline void writeSample(float* line, std::uint64_t mask, std::uint64_t w, float x) {
    const std::uint64_t k = w & mask;
    line[k] = x;
    if (k == 0) line[mask + 1] = x;
}

// line[k0], line[k0 + 1], line[k1], line[k1 + 1].
[[gnu::always_inline]] inline __m128 loadPairs(const float* line, std::uint32_t k0, std::uint32_t k1) {
    const __m128 lo = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(line + k0)));
    return _mm_loadh_pi(lo, reinterpret_cast<const __m64*>(line + k1));
}

// Samples n and n + 1 (positions pa and pb = pa + rates): the left sums (tap 1 + tap 3) in lanes 0
// and 4, the right sums (tap 2 + tap 4) in lanes 1 and 5.
[[gnu::always_inline]] inline __m256 twoSamples(float* line, std::uint64_t mask, __m256i maskv, std::uint64_t w,
                                                const float* x, __m256d pa, __m256d pb) {
    const __m256d half = _mm256_set1_pd(0.49999999);
    const __m256d magic = _mm256_set1_pd(6755399441055744.0);
    const __m256 ta = _mm256_castpd_ps(_mm256_add_pd(_mm256_sub_pd(pa, half), magic));
    const __m256 tb = _mm256_castpd_ps(_mm256_add_pd(_mm256_sub_pd(pb, half), magic));
    // The low 32 bits of each sum: a0 a1 b0 b1 | a2 a3 b2 b3, then in tap order a0..a3 b0..b3.
    const __m256i i = _mm256_permutevar8x32_epi32(_mm256_castps_si256(_mm256_shuffle_ps(ta, tb, _MM_SHUFFLE(2, 0, 2, 0))),
                                                  _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7));
    const __m128 fa = _mm256_cvtpd_ps(_mm256_sub_pd(pa, _mm256_cvtepi32_pd(_mm256_castsi256_si128(i))));
    const __m128 fb = _mm256_cvtpd_ps(_mm256_sub_pd(pb, _mm256_cvtepi32_pd(_mm256_extracti128_si256(i, 1))));
    const __m256 frac = _mm256_set_m128(fb, fa);
    alignas(32) std::uint32_t k[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(k), _mm256_and_si256(i, maskv));
    // Keeps the indices in memory: eight loads are cheaper than moving each lane out of the register.
    asm("" : "+m"(k));
    writeSample(line, mask, w, x[0]);
    const __m128 a01 = loadPairs(line, k[0], k[1]);
    const __m128 a23 = loadPairs(line, k[2], k[3]);
    writeSample(line, mask, w + 1, x[1]);
    const __m128 b01 = loadPairs(line, k[4], k[5]);
    const __m128 b23 = loadPairs(line, k[6], k[7]);
    const __m256 ab01 = _mm256_set_m128(b01, a01);
    const __m256 ab23 = _mm256_set_m128(b23, a23);
    const __m256 a = _mm256_shuffle_ps(ab01, ab23, _MM_SHUFFLE(2, 0, 2, 0));
    const __m256 b = _mm256_shuffle_ps(ab01, ab23, _MM_SHUFFLE(3, 1, 3, 1));
    const __m256 t = _mm256_add_ps(a, _mm256_mul_ps(frac, _mm256_sub_ps(b, a)));
    return _mm256_add_ps(t, _mm256_permute_ps(t, _MM_SHUFFLE(3, 2, 3, 2)));
}

// The left sums of four samples (from two twoSamples results) into l, the right sums into r.
[[gnu::always_inline]] inline void sides(__m256 s01, __m256 s23, __m128& l, __m128& r) {
    const __m256 u = _mm256_unpacklo_ps(s01, s23);  // l0 l2 r0 r2 | l1 l3 r1 r3
    const __m128 lo = _mm256_castps256_ps128(u);
    const __m128 hi = _mm256_extractf128_ps(u, 1);
    l = _mm_unpacklo_ps(lo, hi);
    r = _mm_unpackhi_ps(lo, hi);
}

}  // namespace

namespace chorus1 {

void fourTapStepAvx2(float* line, unsigned mask, std::uint64_t w, const float* x, float* left, float* right,
                     __m128d& p01, __m128d& p23, __m128d d01, __m128d d23, float dry, float main, float cross) {
    const __m256i maskv = _mm256_set1_epi32(static_cast<int>(mask));
    const __m256d d = _mm256_set_m128d(d23, d01);
    __m256d p = _mm256_set_m128d(p23, p01);
    __m256 s[4];
    for (int j = 0; j < 4; ++j) {
        const __m256d pa = p;
        const __m256d pb = _mm256_add_pd(pa, d);
        p = _mm256_add_pd(pb, d);
        s[j] = twoSamples(line, mask, maskv, w + static_cast<std::uint64_t>(2 * j), x + 2 * j, pa, pb);
    }
    p01 = _mm256_castpd256_pd128(p);
    p23 = _mm256_extractf128_pd(p, 1);
    __m128 l0, r0, l1, r1;
    sides(s[0], s[1], l0, r0);
    sides(s[2], s[3], l1, r1);
    const __m256 l = _mm256_set_m128(l1, l0);
    const __m256 r = _mm256_set_m128(r1, r0);
    // left += x dry + R cross + L main, right += x dry + L cross + R main; left is stored before right
    // is read, so one buffer for both sides sums as it does sample by sample.
    const __m256 dryPart = _mm256_mul_ps(_mm256_loadu_ps(x), _mm256_set1_ps(dry));
    const __m256 toLeft = _mm256_add_ps(_mm256_add_ps(dryPart, _mm256_mul_ps(r, _mm256_set1_ps(cross))),
                                        _mm256_mul_ps(l, _mm256_set1_ps(main)));
    const __m256 toRight = _mm256_add_ps(_mm256_add_ps(dryPart, _mm256_mul_ps(l, _mm256_set1_ps(cross))),
                                         _mm256_mul_ps(r, _mm256_set1_ps(main)));
    _mm256_storeu_ps(left, _mm256_add_ps(_mm256_loadu_ps(left), toLeft));
    _mm256_storeu_ps(right, _mm256_add_ps(_mm256_loadu_ps(right), toRight));
}

}  // namespace chorus1

#if defined(__clang__)
#pragma clang attribute pop
#endif
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC pop_options
#endif

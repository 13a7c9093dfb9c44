// The voice bank's kernel with AVX2: eight lanes of doubles in two registers. Reached only after
// VoiceBank_c has checked the processor. The vector types and their operations come first, then the
// kernel (VoiceBankKernel.h) is compiled for them.
#include <immintrin.h>

#include <cstdint>
#include <cstring>  // VoiceBankFloat8.h

#include "modules/FilterSV3Traits.h"
#include "modules/VoiceBankLanes.h"

// Everything here is compiled for AVX2 (no fused multiply-add: the voice's own modules round each
// multiply and each add).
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

// Eight doubles split over two 256-bit halves: lo holds lanes 0 to 3 and hi holds lanes 4 to 7.
// Every D8 operation below applies the same instruction to both halves, so each lane is rounded
// exactly as a scalar double would be.
struct D8 {
    __m256d lo, hi;
};
// Eight floats in one register. Lane i here matches lane i of D8 because toF8 and toD8 map the low
// 128 bits to lo and the high 128 bits to hi.
struct F8 {
    __m256 v;
};
struct I8 {
    __m256i v;
};
// Lane mask of a D8 comparison, split into lo and hi like D8. Each 64-bit element is all ones or
// all zeros, and blendv reads only its sign bit.
struct MD {
    __m256d lo, hi;
};
using MF = __m256;

[[gnu::always_inline]] inline D8 d8(double x) { return D8{_mm256_set1_pd(x), _mm256_set1_pd(x)}; }
[[gnu::always_inline]] inline F8 f8(float x) { return F8{_mm256_set1_ps(x)}; }
[[gnu::always_inline]] inline I8 i8(int x) { return I8{_mm256_set1_epi32(x)}; }

[[gnu::always_inline]] inline D8 operator+(D8 a, D8 b) { return D8{_mm256_add_pd(a.lo, b.lo), _mm256_add_pd(a.hi, b.hi)}; }
[[gnu::always_inline]] inline D8 operator-(D8 a, D8 b) { return D8{_mm256_sub_pd(a.lo, b.lo), _mm256_sub_pd(a.hi, b.hi)}; }
[[gnu::always_inline]] inline D8 operator*(D8 a, D8 b) { return D8{_mm256_mul_pd(a.lo, b.lo), _mm256_mul_pd(a.hi, b.hi)}; }
[[gnu::always_inline]] inline D8 min(D8 a, D8 b) { return D8{_mm256_min_pd(a.lo, b.lo), _mm256_min_pd(a.hi, b.hi)}; }
[[gnu::always_inline]] inline D8 max(D8 a, D8 b) { return D8{_mm256_max_pd(a.lo, b.lo), _mm256_max_pd(a.hi, b.hi)}; }
// Ordered comparisons: a lane holding NaN compares false. In select, such a lane therefore takes
// the second operand.
[[gnu::always_inline]] inline MD cmplt(D8 a, D8 b) {
    return MD{_mm256_cmp_pd(a.lo, b.lo, _CMP_LT_OQ), _mm256_cmp_pd(a.hi, b.hi, _CMP_LT_OQ)};
}
[[gnu::always_inline]] inline MD cmpge(D8 a, D8 b) {
    return MD{_mm256_cmp_pd(a.lo, b.lo, _CMP_GE_OQ), _mm256_cmp_pd(a.hi, b.hi, _CMP_GE_OQ)};
}
// blendv takes its second source where the mask is set, hence the swapped order: the result is a
// where m holds and b elsewhere.
[[gnu::always_inline]] inline D8 select(MD m, D8 a, D8 b) {
    return D8{_mm256_blendv_pd(b.lo, a.lo, m.lo), _mm256_blendv_pd(b.hi, a.hi, m.hi)};
}
// Bit i of bits becomes an all-ones lane i. For example, bits = 21 (binary 10101) gives (1,0,4,0)
// against (1,2,4,8), setting lanes 0 and 2, and (16,0,0,0) against the high constants, setting
// lane 4.
[[gnu::always_inline]] inline MD laneMask(int bits) {
    const __m256i b = _mm256_set1_epi64x(bits);
    const __m256i lo = _mm256_cmpeq_epi64(_mm256_and_si256(b, _mm256_setr_epi64x(1, 2, 4, 8)), _mm256_setr_epi64x(1, 2, 4, 8));
    const __m256i hi = _mm256_cmpeq_epi64(_mm256_and_si256(b, _mm256_setr_epi64x(16, 32, 64, 128)),
                                          _mm256_setr_epi64x(16, 32, 64, 128));
    return MD{_mm256_castsi256_pd(lo), _mm256_castsi256_pd(hi)};
}
[[gnu::always_inline]] inline D8 load(const double* p) { return D8{_mm256_loadu_pd(p), _mm256_loadu_pd(p + 4)}; }
[[gnu::always_inline]] inline void store(double* p, D8 a) {
    _mm256_storeu_pd(p, a.lo);
    _mm256_storeu_pd(p + 4, a.hi);
}
// Each half converts to four floats, and hi goes into the upper 128 bits so the lane order
// survives the narrowing.
[[gnu::always_inline]] inline F8 toF8(D8 a) { return F8{_mm256_set_m128(_mm256_cvtpd_ps(a.hi), _mm256_cvtpd_ps(a.lo))}; }
[[gnu::always_inline]] inline D8 toD8(F8 a) {
    return D8{_mm256_cvtps_pd(_mm256_castps256_ps128(a.v)), _mm256_cvtps_pd(_mm256_extractf128_ps(a.v, 1))};
}
[[gnu::always_inline]] inline D8 toD8(I8 a) {
    return D8{_mm256_cvtepi32_pd(_mm256_castsi256_si128(a.v)), _mm256_cvtepi32_pd(_mm256_extracti128_si256(a.v, 1))};
}
// Truncates toward zero. Following the cvtt instruction's rule, a value out of int range or NaN
// gives INT_MIN.
[[gnu::always_inline]] inline I8 truncate(D8 a) { return I8{_mm256_set_m128i(_mm256_cvttpd_epi32(a.hi), _mm256_cvttpd_epi32(a.lo))}; }
// Whether some lane is outside +-limit or NaN.
[[gnu::always_inline]] inline bool anyOutside(D8 a, double limit) {
    // andnot with -0.0 clears the sign bit, giving the magnitude. NLE_UQ is true both above the
    // limit and for unordered lanes, so NaN counts as outside.
    const __m256d sign = _mm256_set1_pd(-0.0), lim = _mm256_set1_pd(limit);
    const __m256d lo = _mm256_cmp_pd(_mm256_andnot_pd(sign, a.lo), lim, _CMP_NLE_UQ);
    const __m256d hi = _mm256_cmp_pd(_mm256_andnot_pd(sign, a.hi), lim, _CMP_NLE_UQ);
    return _mm256_movemask_pd(_mm256_or_pd(lo, hi)) != 0;
}

[[gnu::always_inline]] inline F8 operator+(F8 a, F8 b) { return F8{_mm256_add_ps(a.v, b.v)}; }
[[gnu::always_inline]] inline F8 operator-(F8 a, F8 b) { return F8{_mm256_sub_ps(a.v, b.v)}; }
[[gnu::always_inline]] inline F8 operator*(F8 a, F8 b) { return F8{_mm256_mul_ps(a.v, b.v)}; }
[[gnu::always_inline]] inline F8 operator/(F8 a, F8 b) { return F8{_mm256_div_ps(a.v, b.v)}; }
[[gnu::always_inline]] inline F8 min(F8 a, F8 b) { return F8{_mm256_min_ps(a.v, b.v)}; }
[[gnu::always_inline]] inline F8 max(F8 a, F8 b) { return F8{_mm256_max_ps(a.v, b.v)}; }
[[gnu::always_inline]] inline F8 abs(F8 a) { return F8{_mm256_andnot_ps(_mm256_set1_ps(-0.0f), a.v)}; }
[[gnu::always_inline]] inline MF cmpgt(F8 a, F8 b) { return _mm256_cmp_ps(a.v, b.v, _CMP_GT_OQ); }
[[gnu::always_inline]] inline MF cmple(F8 a, F8 b) { return _mm256_cmp_ps(a.v, b.v, _CMP_LE_OQ); }
[[gnu::always_inline]] inline MF cmpge(F8 a, F8 b) { return _mm256_cmp_ps(a.v, b.v, _CMP_GE_OQ); }
[[gnu::always_inline]] inline F8 select(MF m, F8 a, F8 b) { return F8{_mm256_blendv_ps(b.v, a.v, m)}; }
[[gnu::always_inline]] inline bool any(MF m) { return _mm256_movemask_ps(m) != 0; }
// One bit per lane, lane i at bit i, so the result lies in 0 to 255 and compares directly with
// kAllLanes.
[[gnu::always_inline]] inline int bits(MF m) { return _mm256_movemask_ps(m); }
[[gnu::always_inline]] inline F8 load(const float* p) { return F8{_mm256_loadu_ps(p)}; }
[[gnu::always_inline]] inline void store(float* p, F8 a) { _mm256_storeu_ps(p, a.v); }
// Compares bit patterns, not values: 0.0 and -0.0 differ, while identical NaNs match.
// movemask_epi8 gives -1 only when all 32 bytes are equal.
[[gnu::always_inline]] inline bool sameBits(F8 a, F8 b) {
    return _mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_castps_si256(a.v), _mm256_castps_si256(b.v))) == -1;
}
[[gnu::always_inline]] inline I8 truncate(F8 a) { return I8{_mm256_cvttps_epi32(a.v)}; }

[[gnu::always_inline]] inline I8 operator&(I8 a, I8 b) { return I8{_mm256_and_si256(a.v, b.v)}; }
[[gnu::always_inline]] inline I8 load(const int* p) { return I8{_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))}; }
[[gnu::always_inline]] inline void store(int* p, I8 a) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), a.v); }
// cmpeq sets equal lanes to all ones, movemask_ps gathers their sign bits, and the XOR keeps the
// lanes that differ. For example, if lanes 1 and 6 differ, the equal mask is 0xBD and the result
// is 0x42.
[[gnu::always_inline]] inline int differentLanes(I8 a, I8 b) {
    return _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(a.v, b.v))) ^ 0xFF;
}

[[gnu::always_inline]] inline I8 operator+(I8 a, I8 b) { return I8{_mm256_add_epi32(a.v, b.v)}; }

#include "modules/VoiceBankFloat8.h"

// No gathers here (VoiceBankKernel.h asks for them only when kGatherPairs).
constexpr bool kGatherPairs = false;
// With kGatherPairs false, the kernel's gather branch is discarded at compile time. This
// definition only keeps the name declared, and it forwards to the per-lane loads.
[[maybe_unused, gnu::always_inline]] inline void gatherPairs(const float* base, I8 at, F8& x0, F8& x1) {
    loadPairs(base, at, x0, x1);
}

#include "modules/VoiceBankKernel.h"

}  // namespace

namespace voicebank {

// Entry point for the AVX2 build: it runs the kernel's render, compiled with this file's types, on
// the chunk VoiceBank_c prepared.
void renderAvx2(Chunk& chunk) { render(chunk); }

}  // namespace voicebank

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC pop_options
#endif
#if defined(__clang__)
#pragma clang attribute pop
#endif

// The voice bank's kernel with AVX-512 (F, DQ, VL, BW): eight lanes of doubles in one register.
// Reached only after VoiceBank_c has checked the processor and the operating system. The vector
// types and their operations come first, then the kernel (VoiceBankKernel.h) is compiled for them.
// GCC 12's AVX-512 headers make their "undefined" vectors from themselves, which its own
// uninitialized-use warning reports wherever they are inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <immintrin.h>

#include <cstdint>
#include <cstring>  // VoiceBankFloat8.h

#include "modules/FilterSV3Traits.h"
#include "modules/VoiceBankLanes.h"

// Everything here is compiled for AVX-512, and without contracting a multiply and an add into one
// fused operation (which would round differently from the voice's own modules).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC push_options
#pragma GCC target("avx512f,avx512dq,avx512vl,avx512bw,avx2")
#pragma GCC optimize("fp-contract=off")
#endif
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512dq,avx512vl,avx512bw,avx2"))), apply_to = function)
#pragma clang fp contract(off)
#endif

namespace {

struct D8 {
    __m512d v;
};
struct F8 {
    __m256 v;
};
struct I8 {
    __m256i v;
};
using MD = __mmask8;
using MF = __mmask8;

[[gnu::always_inline]] inline D8 d8(double x) { return D8{_mm512_set1_pd(x)}; }
[[gnu::always_inline]] inline F8 f8(float x) { return F8{_mm256_set1_ps(x)}; }
[[gnu::always_inline]] inline I8 i8(int x) { return I8{_mm256_set1_epi32(x)}; }

[[gnu::always_inline]] inline D8 operator+(D8 a, D8 b) { return D8{_mm512_add_pd(a.v, b.v)}; }
[[gnu::always_inline]] inline D8 operator-(D8 a, D8 b) { return D8{_mm512_sub_pd(a.v, b.v)}; }
[[gnu::always_inline]] inline D8 operator*(D8 a, D8 b) { return D8{_mm512_mul_pd(a.v, b.v)}; }
[[gnu::always_inline]] inline D8 min(D8 a, D8 b) { return D8{_mm512_min_pd(a.v, b.v)}; }
[[gnu::always_inline]] inline D8 max(D8 a, D8 b) { return D8{_mm512_max_pd(a.v, b.v)}; }
[[gnu::always_inline]] inline MD cmplt(D8 a, D8 b) { return _mm512_cmp_pd_mask(a.v, b.v, _CMP_LT_OQ); }
[[gnu::always_inline]] inline MD cmpge(D8 a, D8 b) { return _mm512_cmp_pd_mask(a.v, b.v, _CMP_GE_OQ); }
[[gnu::always_inline]] inline D8 select(MD m, D8 a, D8 b) { return D8{_mm512_mask_blend_pd(m, b.v, a.v)}; }
[[gnu::always_inline]] inline MD laneMask(int bits) { return static_cast<MD>(bits); }
[[gnu::always_inline]] inline D8 load(const double* p) { return D8{_mm512_loadu_pd(p)}; }
[[gnu::always_inline]] inline void store(double* p, D8 a) { _mm512_storeu_pd(p, a.v); }
[[gnu::always_inline]] inline F8 toF8(D8 a) { return F8{_mm512_cvtpd_ps(a.v)}; }
[[gnu::always_inline]] inline D8 toD8(F8 a) { return D8{_mm512_cvtps_pd(a.v)}; }
[[gnu::always_inline]] inline D8 toD8(I8 a) { return D8{_mm512_cvtepi32_pd(a.v)}; }
[[gnu::always_inline]] inline I8 truncate(D8 a) { return I8{_mm512_cvttpd_epi32(a.v)}; }
// Whether some lane is outside +-limit or NaN.
[[gnu::always_inline]] inline bool anyOutside(D8 a, double limit) {
    const __m512d magnitude = _mm512_abs_pd(a.v);
    return _mm512_cmp_pd_mask(magnitude, _mm512_set1_pd(limit), _CMP_NLE_UQ) != 0;
}

[[gnu::always_inline]] inline F8 operator+(F8 a, F8 b) { return F8{_mm256_add_ps(a.v, b.v)}; }
[[gnu::always_inline]] inline F8 operator-(F8 a, F8 b) { return F8{_mm256_sub_ps(a.v, b.v)}; }
[[gnu::always_inline]] inline F8 operator*(F8 a, F8 b) { return F8{_mm256_mul_ps(a.v, b.v)}; }
[[gnu::always_inline]] inline F8 operator/(F8 a, F8 b) { return F8{_mm256_div_ps(a.v, b.v)}; }
[[gnu::always_inline]] inline F8 min(F8 a, F8 b) { return F8{_mm256_min_ps(a.v, b.v)}; }
[[gnu::always_inline]] inline F8 max(F8 a, F8 b) { return F8{_mm256_max_ps(a.v, b.v)}; }
[[gnu::always_inline]] inline F8 abs(F8 a) { return F8{_mm256_andnot_ps(_mm256_set1_ps(-0.0f), a.v)}; }
[[gnu::always_inline]] inline MF cmpgt(F8 a, F8 b) { return _mm256_cmp_ps_mask(a.v, b.v, _CMP_GT_OQ); }
[[gnu::always_inline]] inline MF cmple(F8 a, F8 b) { return _mm256_cmp_ps_mask(a.v, b.v, _CMP_LE_OQ); }
[[gnu::always_inline]] inline MF cmpge(F8 a, F8 b) { return _mm256_cmp_ps_mask(a.v, b.v, _CMP_GE_OQ); }
[[gnu::always_inline]] inline F8 select(MF m, F8 a, F8 b) { return F8{_mm256_mask_blend_ps(m, b.v, a.v)}; }
[[gnu::always_inline]] inline bool any(MF m) { return m != 0; }
[[gnu::always_inline]] inline int bits(MF m) { return static_cast<int>(m); }
[[gnu::always_inline]] inline F8 load(const float* p) { return F8{_mm256_loadu_ps(p)}; }
[[gnu::always_inline]] inline void store(float* p, F8 a) { _mm256_storeu_ps(p, a.v); }
[[gnu::always_inline]] inline bool sameBits(F8 a, F8 b) {
    return _mm256_cmpeq_epi32_mask(_mm256_castps_si256(a.v), _mm256_castps_si256(b.v)) == 0xFF;
}
[[gnu::always_inline]] inline I8 truncate(F8 a) { return I8{_mm256_cvttps_epi32(a.v)}; }

[[gnu::always_inline]] inline I8 operator&(I8 a, I8 b) { return I8{_mm256_and_si256(a.v, b.v)}; }
[[gnu::always_inline]] inline I8 load(const int* p) { return I8{_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))}; }
[[gnu::always_inline]] inline void store(int* p, I8 a) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), a.v); }
[[gnu::always_inline]] inline int differentLanes(I8 a, I8 b) { return static_cast<int>(_mm256_cmpneq_epi32_mask(a.v, b.v)); }

[[gnu::always_inline]] inline I8 operator+(I8 a, I8 b) { return I8{_mm256_add_epi32(a.v, b.v)}; }

#include "modules/VoiceBankFloat8.h"

// loadPairs in one gather of the eight 8-byte pairs, split into the first and second floats of each
// pair (where gathers are fast: vectorunits::fastGather).
constexpr bool kGatherPairs = true;
[[gnu::always_inline]] inline void gatherPairs(const float* base, I8 at, F8& x0, F8& x1) {
    const __m512i pairs = _mm512_castpd_si512(_mm512_i32gather_pd(at.v, base, 4));
    x0 = F8{_mm256_castsi256_ps(_mm512_cvtepi64_epi32(pairs))};
    x1 = F8{_mm256_castsi256_ps(_mm512_cvtepi64_epi32(_mm512_srli_epi64(pairs, 32)))};
}

#include "modules/VoiceBankKernel.h"

}  // namespace

namespace voicebank {

void renderAvx512(Chunk& chunk) { render(chunk); }

}  // namespace voicebank

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC pop_options
#endif
#if defined(__clang__)
#pragma clang attribute pop
#endif

#pragma GCC diagnostic pop

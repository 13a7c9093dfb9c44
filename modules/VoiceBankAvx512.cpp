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

// The distance of p from base in floats (VoiceBank_c checks that it fits).
inline int floatsBetween(const float* base, const float* p) {
    return static_cast<int>((reinterpret_cast<std::intptr_t>(p) - reinterpret_cast<std::intptr_t>(base)) / 4);
}
// Samples k and k + 1 from base for each lane's k (one 8-byte load per lane: a table repeats its
// first samples after its end). The indices go through memory: eight loads are cheaper than moving
// each lane out of the register, and cheaper than a gather.
[[gnu::always_inline]] inline void loadPairs(const float* base, I8 at, F8& x0, F8& x1) {
    alignas(32) int k[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(k), at.v);
    asm("" : "+m"(k));
    const auto pair = [base](int i) { return reinterpret_cast<const double*>(base + i); };
    const __m128 q0 = _mm_castpd_ps(_mm_loadh_pd(_mm_load_sd(pair(k[0])), pair(k[1])));
    const __m128 q1 = _mm_castpd_ps(_mm_loadh_pd(_mm_load_sd(pair(k[2])), pair(k[3])));
    const __m128 q2 = _mm_castpd_ps(_mm_loadh_pd(_mm_load_sd(pair(k[4])), pair(k[5])));
    const __m128 q3 = _mm_castpd_ps(_mm_loadh_pd(_mm_load_sd(pair(k[6])), pair(k[7])));
    // u: pairs of lanes 0, 1 | 4, 5; v: of lanes 2, 3 | 6, 7.
    const __m256 u = _mm256_set_m128(q2, q0), v = _mm256_set_m128(q3, q1);
    x0 = F8{_mm256_shuffle_ps(u, v, _MM_SHUFFLE(2, 0, 2, 0))};
    x1 = F8{_mm256_shuffle_ps(u, v, _MM_SHUFFLE(3, 1, 3, 1))};
}

// The same in one gather of the eight 8-byte pairs, split into the first and second floats of each
// pair (where gathers are fast: vectorunits::fastGather).
constexpr bool kGatherPairs = true;
[[gnu::always_inline]] inline void gatherPairs(const float* base, I8 at, F8& x0, F8& x1) {
    const __m512i pairs = _mm512_castpd_si512(_mm512_i32gather_pd(at.v, base, 4));
    x0 = F8{_mm256_castsi256_ps(_mm512_cvtepi64_epi32(pairs))};
    x1 = F8{_mm256_castsi256_ps(_mm512_cvtepi64_epi32(_mm512_srli_epi64(pairs, 32)))};
}

// Rows of eight floats (one sample of every lane each) into columns (every sample of one lane each).
[[gnu::always_inline]] inline void transpose(const F8* rows, F8* columns) {
    const __m256 t0 = _mm256_unpacklo_ps(rows[0].v, rows[1].v), t1 = _mm256_unpackhi_ps(rows[0].v, rows[1].v);
    const __m256 t2 = _mm256_unpacklo_ps(rows[2].v, rows[3].v), t3 = _mm256_unpackhi_ps(rows[2].v, rows[3].v);
    const __m256 t4 = _mm256_unpacklo_ps(rows[4].v, rows[5].v), t5 = _mm256_unpackhi_ps(rows[4].v, rows[5].v);
    const __m256 t6 = _mm256_unpacklo_ps(rows[6].v, rows[7].v), t7 = _mm256_unpackhi_ps(rows[6].v, rows[7].v);
    const __m256 u0 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0)), u1 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 u2 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0)), u3 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 u4 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(1, 0, 1, 0)), u5 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 u6 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(1, 0, 1, 0)), u7 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(3, 2, 3, 2));
    columns[0].v = _mm256_permute2f128_ps(u0, u4, 0x20);
    columns[1].v = _mm256_permute2f128_ps(u1, u5, 0x20);
    columns[2].v = _mm256_permute2f128_ps(u2, u6, 0x20);
    columns[3].v = _mm256_permute2f128_ps(u3, u7, 0x20);
    columns[4].v = _mm256_permute2f128_ps(u0, u4, 0x31);
    columns[5].v = _mm256_permute2f128_ps(u1, u5, 0x31);
    columns[6].v = _mm256_permute2f128_ps(u2, u6, 0x31);
    columns[7].v = _mm256_permute2f128_ps(u3, u7, 0x31);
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

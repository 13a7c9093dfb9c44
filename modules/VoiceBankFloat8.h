// The eight-float helpers both AVX kernels of the voice bank share (F8 and I8 hold eight floats and
// eight ints in one 256-bit register in both). Included by VoiceBankAvx2.cpp and VoiceBankAvx512.cpp
// inside their anonymous namespace, after their vector types and compiled for their instruction
// sets, right before VoiceBankKernel.h (they include <immintrin.h> and <cstring> for it).
// Threads: audio (pure functions).

// The distance of p from base in floats (VoiceBank_c checks that it fits).
inline int floatsBetween(const float* base, const float* p) {
    return static_cast<int>((reinterpret_cast<std::intptr_t>(p) - reinterpret_cast<std::intptr_t>(base)) / 4);
}
// Samples k and k + 1 from base for each lane's k (one 8-byte load per lane: a table repeats its
// first samples after its end). The indices go through memory: eight loads are cheaper than moving
// each lane out of the register, and cheaper than a gather where gathers are slow (the AVX-512
// kernel's gatherPairs takes one where they are fast).
[[gnu::always_inline]] inline void loadPairs(const float* base, I8 at, F8& x0, F8& x1) {
    alignas(32) int k[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(k), at.v);
    asm("" : "+m"(k));
    // Two samples as one double, copied (a float's address need not be a double's: the copy becomes
    // the same 8-byte load without the misaligned access).
    const auto pair = [base](int i) {
        double d;
        std::memcpy(&d, base + i, sizeof d);
        return d;
    };
    const __m128 q0 = _mm_castpd_ps(_mm_set_pd(pair(k[1]), pair(k[0])));
    const __m128 q1 = _mm_castpd_ps(_mm_set_pd(pair(k[3]), pair(k[2])));
    const __m128 q2 = _mm_castpd_ps(_mm_set_pd(pair(k[5]), pair(k[4])));
    const __m128 q3 = _mm_castpd_ps(_mm_set_pd(pair(k[7]), pair(k[6])));
    // u: pairs of lanes 0, 1 | 4, 5; v: of lanes 2, 3 | 6, 7.
    const __m256 u = _mm256_set_m128(q2, q0), v = _mm256_set_m128(q3, q1);
    x0 = F8{_mm256_shuffle_ps(u, v, _MM_SHUFFLE(2, 0, 2, 0))};
    x1 = F8{_mm256_shuffle_ps(u, v, _MM_SHUFFLE(3, 1, 3, 1))};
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

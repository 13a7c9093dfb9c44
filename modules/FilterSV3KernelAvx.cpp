// Four filters side by side in 256-bit vectors (lane i is filter i). Built for AVX and reached only
// through FilterSV3Kernel_c::processQuad, which checks the processor first. Each operation is the
// scalar kernel's operation on all four lanes, in the same order and precision, so each lane's
// results are that filter's own, bit for bit.
#include <immintrin.h>

#include <algorithm>

#include "modules/FilterSV3Kernel.h"
#include "modules/FilterSV3Lanes.h"
#include "modules/FilterSV3Traits.h"

// Everything below is compiled for AVX; nothing here is used before the processor check. Each
// function carries the attribute as well, for compilers that do not take the pragma.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC push_options
#pragma GCC target("avx")
#endif
#define ZELKA_AVX __attribute__((target("avx")))

using namespace filtersv3;

namespace {

struct StateQuad {
    __m256d lp1, bp1, lp2, bp2;
};
struct PassQuad {
    __m256d f, fh, h, q, a, b, c, d;
    __m256d a2, b2, c2, d2;
};

// Keeps each lane within +-limit; a lane within it stays as it is, a NaN becomes the lower bound.
ZELKA_AVX inline __m256d clampRareQuad(__m256d v, double limit) {
    const __m256d lim = _mm256_set1_pd(limit);
    const __m256d magnitude = _mm256_andnot_pd(_mm256_set1_pd(-0.0), v);
    if (__builtin_expect(_mm256_movemask_pd(_mm256_cmp_pd(magnitude, lim, _CMP_NLE_UQ)) != 0, 0)) {
        return _mm256_min_pd(_mm256_max_pd(v, _mm256_set1_pd(-limit)), lim);
    }
    return v;
}

// One filter pass on all four lanes; returns the type's output.
template <int T>
ZELKA_AVX inline __m256d passQuad(StateQuad& st, __m256d x, const PassQuad& p) {
    using Tr = Traits<T>;
    const __m256d sx = Tr::fullScale ? x : _mm256_mul_pd(_mm256_set1_pd(Tr::s), x);
    __m256d hp1 = _mm256_setzero_pd();
    if constexpr (Tr::highPass || Tr::stage2 == kFromHigh || Tr::stage2 == kFromNotch || Tr::output == kNotch) {
        hp1 = _mm256_sub_pd(_mm256_sub_pd(sx, _mm256_mul_pd(p.q, st.bp1)), st.lp1);
        if constexpr (Tr::highPass) hp1 = _mm256_mul_pd(hp1, p.h);
    }
    const __m256d bp1 = _mm256_add_pd(_mm256_mul_pd(p.d, st.bp1), _mm256_mul_pd(p.fh, _mm256_sub_pd(sx, st.lp1)));
    const __m256d lp1 = clampRareQuad(
        _mm256_add_pd(_mm256_mul_pd(p.a, st.lp1), _mm256_add_pd(_mm256_mul_pd(p.b, st.bp1), _mm256_mul_pd(p.c, sx))),
        Tr::limit1);
    st.bp1 = bp1;
    st.lp1 = lp1;
    if constexpr (Tr::stage2 == kNone) {
        if constexpr (Tr::output == kLow) return lp1;
        else if constexpr (Tr::output == kHigh) return hp1;
        else if constexpr (Tr::output == kBand) return bp1;
        else return _mm256_add_pd(lp1, hp1);
    } else {
        __m256d in2;  // stage 1's output, rounded to single precision
        if constexpr (Tr::stage2 == kFromLow) in2 = lp1;
        else if constexpr (Tr::stage2 == kFromHigh) in2 = hp1;
        else if constexpr (Tr::stage2 == kFromBand) in2 = bp1;
        else in2 = _mm256_add_pd(lp1, hp1);
        in2 = _mm256_cvtps_pd(_mm256_cvtpd_ps(in2));
        __m256d hp2 = _mm256_setzero_pd();
        if constexpr (Tr::output == kHigh || Tr::output == kNotch) {
            hp2 = _mm256_sub_pd(_mm256_sub_pd(in2, st.bp2), st.lp2);
        }
        const __m256d bp2 = _mm256_add_pd(_mm256_mul_pd(p.d2, st.bp2), _mm256_mul_pd(p.f, _mm256_sub_pd(in2, st.lp2)));
        __m256d lp2 = _mm256_add_pd(_mm256_mul_pd(p.a2, st.lp2),
                                    _mm256_add_pd(_mm256_mul_pd(p.b2, st.bp2), _mm256_mul_pd(p.c2, in2)));
        if constexpr (Tr::clamp2) lp2 = clampRareQuad(lp2, 1.0);
        st.bp2 = bp2;
        st.lp2 = lp2;
        if constexpr (Tr::output == kLow) return lp2;
        else if constexpr (Tr::output == kHigh) return hp2;
        else if constexpr (Tr::output == kBand) return bp2;
        else return _mm256_add_pd(lp2, hp2);
    }
}

// Lane i of each vector is value i of the array.
ZELKA_AVX inline __m128 gather4(const float* const v[4], int i) { return _mm_set_ps(v[3][i], v[2][i], v[1][i], v[0][i]); }

// Four filters' running values, loaded from and stored back into a LaneBlock.
struct QuadLanes {
    StateQuad st;
    __m128 g, q, level, levelInc, v;
};

ZELKA_AVX inline QuadLanes loadQuad(const LaneBlock& b) {
    return QuadLanes{
        StateQuad{_mm256_loadu_pd(b.lp1), _mm256_loadu_pd(b.bp1), _mm256_loadu_pd(b.lp2), _mm256_loadu_pd(b.bp2)},
        _mm_loadu_ps(b.g), _mm_loadu_ps(b.q), _mm_loadu_ps(b.level), _mm_loadu_ps(b.levelInc), _mm_loadu_ps(b.fmValue)};
}

ZELKA_AVX inline void storeQuad(LaneBlock& b, const QuadLanes& l) {
    _mm256_storeu_pd(b.lp1, l.st.lp1);
    _mm256_storeu_pd(b.bp1, l.st.bp1);
    _mm256_storeu_pd(b.lp2, l.st.lp2);
    _mm256_storeu_pd(b.bp2, l.st.bp2);
    _mm_storeu_ps(b.g, l.g);
    _mm_storeu_ps(b.q, l.q);
    _mm_storeu_ps(b.level, l.level);
    _mm_storeu_ps(b.levelInc, l.levelInc);
    _mm_storeu_ps(b.fmValue, l.v);
}

// passCoefficients for four filters, from their coefficients f, high-pass factors h and dampings q.
template <int T>
ZELKA_AVX inline PassQuad passQuadFrom(__m256d f, __m256d h, __m256d q) {
    using Tr = Traits<T>;
    const __m256d one = _mm256_set1_pd(1.0);
    PassQuad p;
    p.f = f;
    p.q = q;
    p.h = Tr::highPass ? h : one;
    p.fh = Tr::highPass ? _mm256_mul_pd(f, h) : f;
    p.d = _mm256_sub_pd(one, _mm256_mul_pd(p.fh, q));
    p.a = _mm256_sub_pd(one, _mm256_mul_pd(f, p.fh));
    p.b = _mm256_mul_pd(f, p.d);
    p.c = _mm256_mul_pd(f, p.fh);
    if constexpr (Tr::stage2 != kNone) {
        const __m256d ff = _mm256_mul_pd(f, f);
        p.d2 = _mm256_sub_pd(one, f);
        p.a2 = _mm256_sub_pd(one, ff);
        p.b2 = _mm256_mul_pd(f, p.d2);
        p.c2 = ff;
    } else {
        p.d2 = p.a2 = p.b2 = p.c2 = _mm256_setzero_pd();
    }
    return p;
}

// Adds the four filters' samples (lanes 0..3 of r) into out[n], in lane order.
ZELKA_AVX inline void addLanes(float* out, int n, __m128 r) {
    float sum = out[n] + _mm_cvtss_f32(r);
    sum += _mm_cvtss_f32(_mm_shuffle_ps(r, r, 1));
    sum += _mm_cvtss_f32(_mm_shuffle_ps(r, r, 2));
    sum += _mm_cvtss_f32(_mm_shuffle_ps(r, r, 3));
    out[n] = sum;
}

// runPlain for four filters: their control steps as four lanes of single-precision vectors, the
// passes as four lanes of double-precision ones.
template <int T>
ZELKA_AVX void runQuad(LaneBlock& b, float* out, int count) {
    using Tr = Traits<T>;
    constexpr int kStepLength = FilterSV3Kernel_c::kStepLength;
    QuadLanes l = loadQuad(b);
    const __m128 k = _mm_loadu_ps(b.k);
    // Locals, so that the stores into out do not make the compiler read them again.
    const float* const in[4] = {b.in[0], b.in[1], b.in[2], b.in[3]};
    const __m128 one = _mm_set1_ps(1.0f);
    // The coefficients are worked out again only when f or q change in any filter.
    PassQuad p{};
    __m128 lastF = _mm_set1_ps(-1.0f), lastQ = _mm_set1_ps(-1.0f);
    for (int start = 0, step = 0; start < count; start += kStepLength, ++step) {
        controlStep(gather4(b.cutoff, step), gather4(b.resonance, step), gather4(b.amplitude, step), k, l.level, l.g,
                    l.q, l.levelInc);
        const __m128 f = _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(2.0f), l.g), l.g);
        if (_mm_movemask_ps(_mm_or_ps(_mm_cmpneq_ps(f, lastF), _mm_cmpneq_ps(l.q, lastQ))) != 0) {
            lastF = f;
            lastQ = l.q;
            p = passQuadFrom<T>(_mm256_cvtps_pd(f), _mm256_cvtps_pd(_mm_sub_ps(one, _mm_mul_ps(f, _mm_set1_ps(0.5f)))),
                                _mm256_cvtps_pd(l.q));
        }
        const int end = std::min(start + kStepLength, count);
        for (int n = start; n < end; ++n) {
            l.level = _mm_add_ps(l.level, l.levelInc);
            __m256d o = passQuad<T>(l.st, _mm256_cvtps_pd(gather4(in, n)), p);
            if constexpr (Tr::gain != 1.0) o = _mm256_mul_pd(_mm256_set1_pd(Tr::gain), o);
            addLanes(out, n, _mm256_cvtpd_ps(_mm256_mul_pd(o, _mm256_cvtps_pd(l.level))));
        }
    }
    storeQuad(b, l);
}

// runFm for four filters: the control steps as in runQuad; per sample, the smoothed FM values of
// the first and of the second half-pass as four lanes each, and each half-pass's coefficients
// worked out as four lanes of doubles right where they are used.
template <int T>
ZELKA_AVX void runQuadFm(LaneBlock& b, float* out, int count) {
    using Tr = Traits<T>;
    constexpr int kStepLength = FilterSV3Kernel_c::kStepLength;
    QuadLanes l = loadQuad(b);
    const __m128 k = _mm_loadu_ps(b.k);
    // Locals, so that the stores into out do not make the compiler read them again.
    const float* const in[4] = {b.in[0], b.in[1], b.in[2], b.in[3]};
    const float* const fm[4] = {b.fm[0], b.fm[1], b.fm[2], b.fm[3]};
    const __m128 one = _mm_set1_ps(1.0f);
    for (int start = 0, step = 0; start < count; start += kStepLength, ++step) {
        controlStep(gather4(b.cutoff, step), gather4(b.resonance, step), gather4(b.amplitude, step), k, l.level, l.g,
                    l.q, l.levelInc);
        const __m256d qd = _mm256_cvtps_pd(l.q);
        const int end = std::min(start + kStepLength, count);
        for (int n = start; n < end; ++n) {
            l.level = _mm_add_ps(l.level, l.levelInc);
            // The smoothed FM value, twice per sample.
            const __m128 m = _mm_mul_ps(gather4(fm, n), _mm_set1_ps(0.25f));
            const __m128 v1 = _mm_add_ps(m, _mm_mul_ps(_mm_set1_ps(0.75f), l.v));
            l.v = _mm_add_ps(m, _mm_mul_ps(_mm_set1_ps(0.75f), v1));
            const __m128 fp1 = halfPassCoefficient(v1, l.g);
            const __m128 fp2 = halfPassCoefficient(l.v, l.g);
            // The pass coefficients of each half-pass; the high-pass factor comes from the first.
            const __m256d h = _mm256_cvtps_pd(_mm_sub_ps(one, _mm_mul_ps(fp1, _mm_set1_ps(0.5f))));
            const PassQuad p1 = passQuadFrom<T>(_mm256_cvtps_pd(fp1), h, qd);
            const PassQuad p2 = passQuadFrom<T>(_mm256_cvtps_pd(fp2), h, qd);
            const __m256d input = _mm256_cvtps_pd(gather4(in, n));
            const __m256d first = _mm256_cvtps_pd(_mm256_cvtpd_ps(passQuad<T>(l.st, input, p1)));  // rounded to float
            const __m256d second = passQuad<T>(l.st, input, p2);
            const __m256d o = _mm256_mul_pd(_mm256_mul_pd(_mm256_add_pd(first, second), _mm256_set1_pd(Tr::gainFm)),
                                            _mm256_cvtps_pd(l.level));
            addLanes(out, n, _mm256_cvtpd_ps(o));
        }
    }
    storeQuad(b, l);
}

using LaneRun = void (*)(LaneBlock&, float*, int);
constexpr LaneRun kQuadRuns[8] = {runQuad<1>, runQuad<2>, runQuad<3>, runQuad<4>,
                                  runQuad<5>, runQuad<6>, runQuad<7>, runQuad<8>};
constexpr LaneRun kFmQuadRuns[8] = {runQuadFm<1>, runQuadFm<2>, runQuadFm<3>, runQuadFm<4>,
                                    runQuadFm<5>, runQuadFm<6>, runQuadFm<7>, runQuadFm<8>};

}  // namespace

namespace filtersv3 {

void runQuadAvx(int type, LaneBlock& block, float* out, int count) {  // AVX: declared so
    const int t = type < 1 ? 1 : (type > 8 ? 8 : type);
    (block.fm[0] != nullptr ? kFmQuadRuns : kQuadRuns)[t - 1](block, out, count);
}

}  // namespace filtersv3

#undef ZELKA_AVX
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC pop_options
#endif

// Four filters side by side in 256-bit vectors (lane i is filter i). Built for AVX and reached only
// through FilterSV3Kernel_c::processQuad, which checks the processor first. Each operation is the
// scalar kernel's operation on all four lanes, in the same order and precision, so each lane's
// results are that filter's own, bit for bit.
#include <immintrin.h>

#include <algorithm>

#include "modules/FilterSV3Kernel.h"
#include "modules/FilterSV3Quad.h"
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

// runPlain for four filters: their control steps as four lanes of single-precision vectors, the
// passes as four lanes of double-precision ones.
template <int T>
ZELKA_AVX void runQuad(QuadBlock& b, float* out, int count) {
    using Tr = Traits<T>;
    constexpr int kStepLength = FilterSV3Kernel_c::kStepLength;
    StateQuad st{_mm256_loadu_pd(b.lp1), _mm256_loadu_pd(b.bp1), _mm256_loadu_pd(b.lp2), _mm256_loadu_pd(b.bp2)};
    __m128 g = _mm_loadu_ps(b.g);
    __m128 q = _mm_loadu_ps(b.q);
    __m128 level = _mm_loadu_ps(b.level);
    __m128 levelInc = _mm_loadu_ps(b.levelInc);
    const __m128 k = _mm_loadu_ps(b.k);
    const float* const in0 = b.in[0];
    const float* const in1 = b.in[1];
    const float* const in2 = b.in[2];
    const float* const in3 = b.in[3];
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), two = _mm_set1_ps(2.0f);
    PassQuad p{};
    __m128 lastF = _mm_set1_ps(-1.0f), lastQ = _mm_set1_ps(-1.0f);
    for (int start = 0, step = 0; start < count; start += kStepLength, ++step) {
        const __m128 cutoff = gather4(b.cutoff, step);
        const __m128 resonance = gather4(b.resonance, step);
        const __m128 amplitude = gather4(b.amplitude, step);
        // Damping: r = clamp(res x 0.9, 0, 0.9), q = 1 - (2 - r) r.
        const __m128 r = _mm_min_ps(_mm_max_ps(_mm_mul_ps(resonance, _mm_set1_ps(0.9f)), zero), _mm_set1_ps(0.9f));
        q = _mm_sub_ps(one, _mm_mul_ps(_mm_sub_ps(two, r), r));
        levelInc = _mm_mul_ps(_mm_sub_ps(amplitude, level), _mm_set1_ps(0.125f));
        // The smoothed coefficient: P(10u - 5)^4 x 0.03125 x k + 0.8 g.
        const __m128 u = _mm_min_ps(_mm_max_ps(cutoff, zero), one);
        const __m128 x = _mm_sub_ps(_mm_mul_ps(_mm_set1_ps(10.0f), u), _mm_set1_ps(5.0f));
        __m128 e = _mm_add_ps(_mm_mul_ps(x, _mm_set1_ps(0.0008231205f)), _mm_set1_ps(0.015773937f));
        e = _mm_add_ps(_mm_mul_ps(e, x), _mm_set1_ps(0.17450295f));
        e = _mm_add_ps(_mm_mul_ps(e, x), one);
        e = _mm_mul_ps(e, e);
        e = _mm_mul_ps(e, e);
        const __m128 term = _mm_mul_ps(_mm_mul_ps(e, _mm_set1_ps(0.03125f)), k);
        g = _mm_add_ps(term, _mm_mul_ps(_mm_set1_ps(0.8f), g));
        const __m128 f = _mm_mul_ps(_mm_sub_ps(two, g), g);
        const int changed = _mm_movemask_ps(_mm_or_ps(_mm_cmpneq_ps(f, lastF), _mm_cmpneq_ps(q, lastQ)));
        if (changed != 0) {
            // The pass coefficients of the four filters.
            lastF = f;
            lastQ = q;
            const __m256d one4 = _mm256_set1_pd(1.0);
            p.f = _mm256_cvtps_pd(f);
            p.q = _mm256_cvtps_pd(q);
            p.h = Tr::highPass ? _mm256_cvtps_pd(_mm_sub_ps(one, _mm_mul_ps(f, _mm_set1_ps(0.5f)))) : one4;
            p.fh = Tr::highPass ? _mm256_mul_pd(p.f, p.h) : p.f;
            p.d = _mm256_sub_pd(one4, _mm256_mul_pd(p.fh, p.q));
            p.a = _mm256_sub_pd(one4, _mm256_mul_pd(p.f, p.fh));
            p.b = _mm256_mul_pd(p.f, p.d);
            p.c = _mm256_mul_pd(p.f, p.fh);
            if constexpr (Tr::stage2 != kNone) {
                p.d2 = _mm256_sub_pd(one4, p.f);
                p.a2 = _mm256_sub_pd(one4, _mm256_mul_pd(p.f, p.f));
                p.b2 = _mm256_mul_pd(p.f, p.d2);
                p.c2 = _mm256_mul_pd(p.f, p.f);
            }
        }
        const int end = std::min(start + kStepLength, count);
        for (int n = start; n < end; ++n) {
            level = _mm_add_ps(level, levelInc);
            const __m256d input = _mm256_cvtps_pd(_mm_set_ps(in3[n], in2[n], in1[n], in0[n]));
            __m256d o = passQuad<T>(st, input, p);
            if constexpr (Tr::gain != 1.0) o = _mm256_mul_pd(_mm256_set1_pd(Tr::gain), o);
            const __m128 r = _mm256_cvtpd_ps(_mm256_mul_pd(o, _mm256_cvtps_pd(level)));
            // The filters' samples are added in their order.
            float sum = out[n] + _mm_cvtss_f32(r);
            sum += _mm_cvtss_f32(_mm_shuffle_ps(r, r, 1));
            sum += _mm_cvtss_f32(_mm_shuffle_ps(r, r, 2));
            sum += _mm_cvtss_f32(_mm_shuffle_ps(r, r, 3));
            out[n] = sum;
        }
    }
    _mm256_storeu_pd(b.lp1, st.lp1);
    _mm256_storeu_pd(b.bp1, st.bp1);
    _mm256_storeu_pd(b.lp2, st.lp2);
    _mm256_storeu_pd(b.bp2, st.bp2);
    _mm_storeu_ps(b.g, g);
    _mm_storeu_ps(b.q, q);
    _mm_storeu_ps(b.level, level);
    _mm_storeu_ps(b.levelInc, levelInc);
}

// runFm for four filters: the control steps as in runQuad; per sample, the smoothed FM values of
// the first and of the second half-pass as four lanes each, and each half-pass's coefficients
// worked out as four lanes of doubles right where they are used.
template <int T>
ZELKA_AVX void runQuadFm(QuadBlock& b, float* out, int count) {
    using Tr = Traits<T>;
    constexpr int kStepLength = FilterSV3Kernel_c::kStepLength;
    StateQuad st{_mm256_loadu_pd(b.lp1), _mm256_loadu_pd(b.bp1), _mm256_loadu_pd(b.lp2), _mm256_loadu_pd(b.bp2)};
    __m128 g = _mm_loadu_ps(b.g);
    __m128 q = _mm_loadu_ps(b.q);
    __m128 level = _mm_loadu_ps(b.level);
    __m128 levelInc = _mm_loadu_ps(b.levelInc);
    __m128 v = _mm_loadu_ps(b.fmValue);
    const __m128 k = _mm_loadu_ps(b.k);
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), two = _mm_set1_ps(2.0f);
    const __m256d one4 = _mm256_set1_pd(1.0);
    for (int start = 0, step = 0; start < count; start += kStepLength, ++step) {
        const __m128 cutoff = gather4(b.cutoff, step);
        const __m128 resonance = gather4(b.resonance, step);
        const __m128 amplitude = gather4(b.amplitude, step);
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
        const __m256d qd = _mm256_cvtps_pd(q);
        const int end = std::min(start + kStepLength, count);
        for (int n = start; n < end; ++n) {
            level = _mm_add_ps(level, levelInc);
            // The smoothed FM value, twice per sample.
            const __m128 m = _mm_mul_ps(gather4(b.fm, n), _mm_set1_ps(0.25f));
            const __m128 v1 = _mm_add_ps(m, _mm_mul_ps(_mm_set1_ps(0.75f), v));
            v = _mm_add_ps(m, _mm_mul_ps(_mm_set1_ps(0.75f), v1));
            // f' = (2 - g')g'/2 with g' = (0.819 v + 1)^3 g in 0.0001..1, for each half-pass.
            __m128 fp[2];
            const __m128 halves[2] = {v1, v};
            for (int h = 0; h < 2; ++h) {
                const __m128 bv = _mm_add_ps(_mm_mul_ps(halves[h], _mm_set1_ps(0.819f)), one);
                __m128 gp = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(bv, bv), bv), g);
                gp = _mm_min_ps(_mm_max_ps(gp, _mm_set1_ps(0.0001f)), one);
                fp[h] = _mm_mul_ps(_mm_mul_ps(_mm_sub_ps(two, gp), gp), _mm_set1_ps(0.5f));
            }
            // The pass coefficients of each half-pass; the high-pass factor comes from the first.
            PassQuad p[2];
            const __m256d hq = Tr::highPass ? _mm256_cvtps_pd(_mm_sub_ps(one, _mm_mul_ps(fp[0], _mm_set1_ps(0.5f)))) : one4;
            for (int h = 0; h < 2; ++h) {
                PassQuad& c = p[h];
                c.f = _mm256_cvtps_pd(fp[h]);
                c.q = qd;
                c.h = hq;
                c.fh = Tr::highPass ? _mm256_mul_pd(c.f, c.h) : c.f;
                c.d = _mm256_sub_pd(one4, _mm256_mul_pd(c.fh, c.q));
                c.a = _mm256_sub_pd(one4, _mm256_mul_pd(c.f, c.fh));
                c.b = _mm256_mul_pd(c.f, c.d);
                c.c = _mm256_mul_pd(c.f, c.fh);
                if constexpr (Tr::stage2 != kNone) {
                    const __m256d ff = _mm256_mul_pd(c.f, c.f);
                    c.d2 = _mm256_sub_pd(one4, c.f);
                    c.a2 = _mm256_sub_pd(one4, ff);
                    c.b2 = _mm256_mul_pd(c.f, c.d2);
                    c.c2 = ff;
                } else {
                    c.d2 = c.a2 = c.b2 = c.c2 = _mm256_setzero_pd();
                }
            }
            const __m256d input = _mm256_cvtps_pd(gather4(b.in, n));
            const __m256d first = _mm256_cvtps_pd(_mm256_cvtpd_ps(passQuad<T>(st, input, p[0])));  // rounded to float
            const __m256d second = passQuad<T>(st, input, p[1]);
            const __m256d o = _mm256_mul_pd(_mm256_mul_pd(_mm256_add_pd(first, second), _mm256_set1_pd(Tr::gainFm)),
                                            _mm256_cvtps_pd(level));
            const __m128 r4 = _mm256_cvtpd_ps(o);
            float sum = out[n] + _mm_cvtss_f32(r4);
            sum += _mm_cvtss_f32(_mm_shuffle_ps(r4, r4, 1));
            sum += _mm_cvtss_f32(_mm_shuffle_ps(r4, r4, 2));
            sum += _mm_cvtss_f32(_mm_shuffle_ps(r4, r4, 3));
            out[n] = sum;
        }
    }
    _mm256_storeu_pd(b.lp1, st.lp1);
    _mm256_storeu_pd(b.bp1, st.bp1);
    _mm256_storeu_pd(b.lp2, st.lp2);
    _mm256_storeu_pd(b.bp2, st.bp2);
    _mm_storeu_ps(b.g, g);
    _mm_storeu_ps(b.q, q);
    _mm_storeu_ps(b.level, level);
    _mm_storeu_ps(b.levelInc, levelInc);
    _mm_storeu_ps(b.fmValue, v);
}

}  // namespace

namespace filtersv3 {

void runQuadAvx(int type, QuadBlock& block, float* out, int count) {  // AVX: declared so
    if (block.fm[0] != nullptr) {
        switch (type) {
        case 1: runQuadFm<1>(block, out, count); break;
        case 2: runQuadFm<2>(block, out, count); break;
        case 3: runQuadFm<3>(block, out, count); break;
        case 4: runQuadFm<4>(block, out, count); break;
        case 5: runQuadFm<5>(block, out, count); break;
        case 6: runQuadFm<6>(block, out, count); break;
        case 7: runQuadFm<7>(block, out, count); break;
        default: runQuadFm<8>(block, out, count); break;
        }
        return;
    }
    switch (type) {
    case 1: runQuad<1>(block, out, count); break;
    case 2: runQuad<2>(block, out, count); break;
    case 3: runQuad<3>(block, out, count); break;
    case 4: runQuad<4>(block, out, count); break;
    case 5: runQuad<5>(block, out, count); break;
    case 6: runQuad<6>(block, out, count); break;
    case 7: runQuad<7>(block, out, count); break;
    default: runQuad<8>(block, out, count); break;
    }
}

}  // namespace filtersv3

#undef ZELKA_AVX
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC pop_options
#endif

#include "modules/FilterSV3Kernel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <emmintrin.h>

#include "modules/FilterSV3Lanes.h"
#include "modules/FilterSV3Traits.h"
#include "platform/Cpu.h"

using namespace filtersv3;

namespace {

// Clamps without branches (maxss/minss, maxsd/minsd); a NaN becomes the lower bound.
inline float clampF(float v, float lo, float hi) {
    return _mm_cvtss_f32(_mm_min_ss(_mm_max_ss(_mm_set_ss(v), _mm_set_ss(lo)), _mm_set_ss(hi)));
}
inline double clampD(double v, double lo, double hi) {
    return _mm_cvtsd_f64(_mm_min_sd(_mm_max_sd(_mm_set_sd(v), _mm_set_sd(lo)), _mm_set_sd(hi)));
}

// The filter state while a block runs, kept in locals so it stays in registers.
struct State {
    double lp1, bp1, lp2, bp2;
};

// Keeps v within +-limit. Written as a rarely taken branch rather than min/max: the state is seldom
// clamped, and the branch keeps the clamp out of the sample-to-sample dependency chain (the filter
// is limited by that chain, not by the work per sample). A NaN becomes the lower bound.
inline double clampRare(double v, double limit) {
    if (__builtin_expect(!(std::fabs(v) <= limit), 0)) return clampD(v, -limit, limit);
    return v;
}

// The coefficients of one filter pass with coefficient f. The pass
//     hp1 = (s x - q bp1 - lp1) h,  bp1 += f hp1,  lp1 += f bp1
// (h = 1 except for the high-pass types) is the same as the state update
//     bp1' = d bp1 + fh (s x - lp1),  lp1' = a lp1 + (b bp1 + c s x)
// with fh = f h, d = 1 - fh q, a = 1 - f fh, b = f d, c = f fh. In that form each state depends on
// its own previous value through one multiply and one add, which halves the loop-carried latency.
// Stage 2 is the same with q = 1, h = 1 and s = 1.
struct Pass {
    double f, fh, h, q, a, b, c, d;
    double a2, b2, c2, d2;
};

template <int T>
inline Pass passCoefficients(float fIn, float qIn, float hIn) {
    using Tr = Traits<T>;
    Pass p;
    p.f = fIn;
    p.q = qIn;
    p.h = Tr::highPass ? static_cast<double>(hIn) : 1.0;
    p.fh = Tr::highPass ? p.f * p.h : p.f;
    p.d = 1.0 - p.fh * p.q;
    p.a = 1.0 - p.f * p.fh;
    p.b = p.f * p.d;
    p.c = p.f * p.fh;
    if constexpr (Tr::stage2 != kNone) {
        p.d2 = 1.0 - p.f;
        p.a2 = 1.0 - p.f * p.f;
        p.b2 = p.f * p.d2;
        p.c2 = p.f * p.f;
    } else {
        p.d2 = p.a2 = p.b2 = p.c2 = 0.0;
    }
    return p;
}

// One filter pass on input x; returns the type's output o.
template <int T>
inline double pass(State& st, double x, const Pass& p) {
    using Tr = Traits<T>;
    const double sx = Tr::s * x;
    // The high-pass output as the pass defines it, from the states before the update.
    double hp1 = 0.0;
    if constexpr (Tr::highPass || Tr::stage2 == kFromHigh || Tr::stage2 == kFromNotch || Tr::output == kNotch) {
        hp1 = (sx - p.q * st.bp1) - st.lp1;
        if constexpr (Tr::highPass) hp1 *= p.h;
    }
    const double bp1 = p.d * st.bp1 + p.fh * (sx - st.lp1);
    const double lp1 = clampRare(p.a * st.lp1 + (p.b * st.bp1 + p.c * sx), Tr::limit1);
    st.bp1 = bp1;
    st.lp1 = lp1;
    if constexpr (Tr::stage2 == kNone) {
        if constexpr (Tr::output == kLow) return lp1;
        else if constexpr (Tr::output == kHigh) return hp1;
        else if constexpr (Tr::output == kBand) return bp1;
        else return lp1 + hp1;
    } else {
        float in2f;   // stage 1's output, rounded to single precision
        if constexpr (Tr::stage2 == kFromLow) in2f = static_cast<float>(lp1);
        else if constexpr (Tr::stage2 == kFromHigh) in2f = static_cast<float>(hp1);
        else if constexpr (Tr::stage2 == kFromBand) in2f = static_cast<float>(bp1);
        else in2f = static_cast<float>(lp1 + hp1);
        const double in2 = in2f;
        // hp2 = in2 - lp2 - bp2, bp2 += f hp2, lp2 += f bp2, in the state-update form.
        double hp2 = 0.0;
        if constexpr (Tr::output == kHigh || Tr::output == kNotch) hp2 = (in2 - st.bp2) - st.lp2;
        const double bp2 = p.d2 * st.bp2 + p.f * (in2 - st.lp2);
        double lp2 = p.a2 * st.lp2 + (p.b2 * st.bp2 + p.c2 * in2);
        if constexpr (Tr::clamp2) lp2 = clampRare(lp2, 1.0);
        st.bp2 = bp2;
        st.lp2 = lp2;
        if constexpr (Tr::output == kLow) return lp2;
        else if constexpr (Tr::output == kHigh) return hp2;
        else if constexpr (Tr::output == kBand) return bp2;
        else return lp2 + hp2;
    }
}

// The term the smoothed coefficient moves towards in a control step, P(10u - 5)^4 x 0.03125 x k with
// u the cutoff control clamped to 0..1; computed again only when the cutoff value changes.
class CoefficientTarget {
public:
    float of(float cutoff, float k) {
        if (!known_ || !sameBits(cutoff, cutoff_)) {
            const float u = clampF(cutoff, 0.0f, 1.0f);
            term_ = FilterSV3Kernel_c::expApprox(10.0f * u - 5.0f) * 0.03125f * k;
            cutoff_ = cutoff;
            known_ = true;
        }
        return term_;
    }

private:
    static bool sameBits(float a, float b) {
        return _mm_cvtsi128_si32(_mm_castps_si128(_mm_set_ss(a))) == _mm_cvtsi128_si32(_mm_castps_si128(_mm_set_ss(b)));
    }
    float cutoff_ = 0.0f;
    float term_ = 0.0f;
    bool known_ = false;
};

// Damping from the resonance control: r = clamp(res x 0.9, 0, 0.9), q = 1 - (2 - r) r.
inline float dampingFrom(float resonance) {
    const float r = clampF(resonance * 0.9f, 0.0f, 0.9f);
    return 1.0f - (2.0f - r) * r;
}


// Two filters side by side: lane 0 is one filter, lane 1 the other. Each operation is the scalar
// pass's operation on both lanes, so each lane's results are the scalar kernel's, bit for bit.
struct StatePair {
    __m128d lp1, bp1, lp2, bp2;
};
struct PassPair {
    __m128d f, fh, h, q, a, b, c, d;
    __m128d a2, b2, c2, d2;
};

// clampRare on both lanes: the clamp leaves a lane within the limit unchanged.
inline __m128d clampRarePair(__m128d v, double limit) {
    const __m128d lim = _mm_set1_pd(limit);
    const __m128d magnitude = _mm_andnot_pd(_mm_set1_pd(-0.0), v);
    if (__builtin_expect(_mm_movemask_pd(_mm_cmpnle_pd(magnitude, lim)) != 0, 0)) {
        return _mm_min_pd(_mm_max_pd(v, _mm_set1_pd(-limit)), lim);
    }
    return v;
}

// pass<T> on both lanes.
template <int T>
inline __m128d passPair(StatePair& st, __m128d x, const PassPair& p) {
    using Tr = Traits<T>;
    const __m128d sx = Tr::fullScale ? x : _mm_mul_pd(_mm_set1_pd(Tr::s), x);
    __m128d hp1 = _mm_setzero_pd();
    if constexpr (Tr::highPass || Tr::stage2 == kFromHigh || Tr::stage2 == kFromNotch || Tr::output == kNotch) {
        hp1 = _mm_sub_pd(_mm_sub_pd(sx, _mm_mul_pd(p.q, st.bp1)), st.lp1);
        if constexpr (Tr::highPass) hp1 = _mm_mul_pd(hp1, p.h);
    }
    const __m128d bp1 = _mm_add_pd(_mm_mul_pd(p.d, st.bp1), _mm_mul_pd(p.fh, _mm_sub_pd(sx, st.lp1)));
    const __m128d lp1 = clampRarePair(
        _mm_add_pd(_mm_mul_pd(p.a, st.lp1), _mm_add_pd(_mm_mul_pd(p.b, st.bp1), _mm_mul_pd(p.c, sx))), Tr::limit1);
    st.bp1 = bp1;
    st.lp1 = lp1;
    if constexpr (Tr::stage2 == kNone) {
        if constexpr (Tr::output == kLow) return lp1;
        else if constexpr (Tr::output == kHigh) return hp1;
        else if constexpr (Tr::output == kBand) return bp1;
        else return _mm_add_pd(lp1, hp1);
    } else {
        __m128d in2;  // stage 1's output, rounded to single precision
        if constexpr (Tr::stage2 == kFromLow) in2 = lp1;
        else if constexpr (Tr::stage2 == kFromHigh) in2 = hp1;
        else if constexpr (Tr::stage2 == kFromBand) in2 = bp1;
        else in2 = _mm_add_pd(lp1, hp1);
        in2 = _mm_cvtps_pd(_mm_cvtpd_ps(in2));
        __m128d hp2 = _mm_setzero_pd();
        if constexpr (Tr::output == kHigh || Tr::output == kNotch) hp2 = _mm_sub_pd(_mm_sub_pd(in2, st.bp2), st.lp2);
        const __m128d bp2 = _mm_add_pd(_mm_mul_pd(p.d2, st.bp2), _mm_mul_pd(p.f, _mm_sub_pd(in2, st.lp2)));
        __m128d lp2 =
            _mm_add_pd(_mm_mul_pd(p.a2, st.lp2), _mm_add_pd(_mm_mul_pd(p.b2, st.bp2), _mm_mul_pd(p.c2, in2)));
        if constexpr (Tr::clamp2) lp2 = clampRarePair(lp2, 1.0);
        st.bp2 = bp2;
        st.lp2 = lp2;
        if constexpr (Tr::output == kLow) return lp2;
        else if constexpr (Tr::output == kHigh) return hp2;
        else if constexpr (Tr::output == kBand) return bp2;
        else return _mm_add_pd(lp2, hp2);
    }
}

}  // namespace

FilterSV3Kernel_c::FilterSV3Kernel_c() = default;

void FilterSV3Kernel_c::setSampleRate(float sampleRate) {
    if (!(sampleRate > 0.0f)) return;
    k_ = clampF(0.2f * 44100.0f / sampleRate, 0.02f, 0.2f);
}

void FilterSV3Kernel_c::resetState() {
    lp1_ = bp1_ = 0.0;
    lp2_ = bp2_ = 0.0;
    fmValue_ = 1.0f;
    level_ = 0.0f;
    levelInc_ = 0.0f;
    firstBlock_ = true;
}

void FilterSV3Kernel_c::setType(int type) { type_ = std::clamp(type, 1, 8); }

void FilterSV3Kernel_c::startBlock(float firstCutoff) {
    if (!firstBlock_) return;
    // The coefficient starts at the note's first cutoff, without smoothing or rate factor.
    const float u = clampF(firstCutoff, 0.0f, 1.0f);
    g_ = expApprox(10.0f * u - 5.0f) * 0.03125f;
    firstBlock_ = false;
}

void FilterSV3Kernel_c::process(const float* in, const float* fm, float* out, int count,
                                const float* cutoff, const float* resonance, const float* amplitude) {
    if (count <= 0 || !in || !out || !cutoff || !resonance || !amplitude) return;
    startBlock(cutoff[0]);
    if (fm) {
        switch (type_) {
        case 1: runFm<1>(in, fm, out, count, cutoff, resonance, amplitude); break;
        case 2: runFm<2>(in, fm, out, count, cutoff, resonance, amplitude); break;
        case 3: runFm<3>(in, fm, out, count, cutoff, resonance, amplitude); break;
        case 4: runFm<4>(in, fm, out, count, cutoff, resonance, amplitude); break;
        case 5: runFm<5>(in, fm, out, count, cutoff, resonance, amplitude); break;
        case 6: runFm<6>(in, fm, out, count, cutoff, resonance, amplitude); break;
        case 7: runFm<7>(in, fm, out, count, cutoff, resonance, amplitude); break;
        default: runFm<8>(in, fm, out, count, cutoff, resonance, amplitude); break;
        }
    } else {
        switch (type_) {
        case 1: runPlain<1>(in, out, count, cutoff, resonance, amplitude); break;
        case 2: runPlain<2>(in, out, count, cutoff, resonance, amplitude); break;
        case 3: runPlain<3>(in, out, count, cutoff, resonance, amplitude); break;
        case 4: runPlain<4>(in, out, count, cutoff, resonance, amplitude); break;
        case 5: runPlain<5>(in, out, count, cutoff, resonance, amplitude); break;
        case 6: runPlain<6>(in, out, count, cutoff, resonance, amplitude); break;
        case 7: runPlain<7>(in, out, count, cutoff, resonance, amplitude); break;
        default: runPlain<8>(in, out, count, cutoff, resonance, amplitude); break;
        }
    }
}

template <int T>
void FilterSV3Kernel_c::runPlain(const float* in, float* out, int count, const float* cutoff,
                                 const float* resonance, const float* amplitude) {
    using Tr = Traits<T>;
    State st{lp1_, bp1_, lp2_, bp2_};
    float g = g_, q = q_, level = level_, levelInc = levelInc_;
    const float k = k_;
    // What the last step derived from its cutoff value and from its coefficient and damping, for
    // the steps that repeat them (a held note with settled controls).
    CoefficientTarget target;
    Pass p{};
    float lastF = 0.0f, lastQ = 0.0f;
    bool havePass = false;
    for (int start = 0, step = 0; start < count; start += kStepLength, ++step) {
        // Control step: damping, level ramp, smoothed coefficient.
        q = dampingFrom(resonance[step]);
        levelInc = (amplitude[step] - level) * 0.125f;
        g = target.of(cutoff[step], k) + 0.8f * g;
        const float f = (2.0f - g) * g;
        if (!havePass || f != lastF || q != lastQ) {
            p = passCoefficients<T>(f, q, 1.0f - f * 0.5f);
            lastF = f;
            lastQ = q;
            havePass = true;
        }
        const int end = std::min(start + kStepLength, count);
        for (int n = start; n < end; ++n) {
            level += levelInc;
            const double o = pass<T>(st, in[n], p);
            out[n] += static_cast<float>(Tr::gain * o * level);
        }
    }
    lp1_ = st.lp1; bp1_ = st.bp1;
    lp2_ = st.lp2; bp2_ = st.bp2;
    g_ = g; q_ = q; level_ = level; levelInc_ = levelInc;
}

namespace {

// Two filters' running values in lanes 0 and 1, loaded from and stored back into a LaneBlock.
struct PairLanes {
    StatePair st;
    __m128 g, q, level, levelInc, v;
};

inline __m128 firstTwo(const float* values) {
    return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(values)));
}

inline void storeTwo(float* values, __m128 v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(values), _mm_castps_si128(v)); }

inline PairLanes loadPair(const LaneBlock& b) {
    return PairLanes{StatePair{_mm_loadu_pd(b.lp1), _mm_loadu_pd(b.bp1), _mm_loadu_pd(b.lp2), _mm_loadu_pd(b.bp2)},
                     firstTwo(b.g), firstTwo(b.q), firstTwo(b.level), firstTwo(b.levelInc), firstTwo(b.fmValue)};
}

inline void storePair(LaneBlock& b, const PairLanes& l) {
    _mm_storeu_pd(b.lp1, l.st.lp1);
    _mm_storeu_pd(b.bp1, l.st.bp1);
    _mm_storeu_pd(b.lp2, l.st.lp2);
    _mm_storeu_pd(b.bp2, l.st.bp2);
    storeTwo(b.g, l.g);
    storeTwo(b.q, l.q);
    storeTwo(b.level, l.level);
    storeTwo(b.levelInc, l.levelInc);
    storeTwo(b.fmValue, l.v);
}

// Value i of both filters' arrays in lanes 0 and 1.
inline __m128 pairAt(const float* const v[], int i) { return _mm_unpacklo_ps(_mm_load_ss(v[0] + i), _mm_load_ss(v[1] + i)); }

// passCoefficients for both filters, from their coefficients f, high-pass factors h and dampings q.
template <int T>
inline PassPair passPairFrom(__m128d f, __m128d h, __m128d q) {
    using Tr = Traits<T>;
    const __m128d one = _mm_set1_pd(1.0);
    PassPair p;
    p.f = f;
    p.q = q;
    p.h = Tr::highPass ? h : one;
    p.fh = Tr::highPass ? _mm_mul_pd(f, h) : f;
    p.d = _mm_sub_pd(one, _mm_mul_pd(p.fh, q));
    p.a = _mm_sub_pd(one, _mm_mul_pd(f, p.fh));
    p.b = _mm_mul_pd(f, p.d);
    p.c = _mm_mul_pd(f, p.fh);
    if constexpr (Tr::stage2 != kNone) {
        const __m128d ff = _mm_mul_pd(f, f);
        p.d2 = _mm_sub_pd(one, f);
        p.a2 = _mm_sub_pd(one, ff);
        p.b2 = _mm_mul_pd(f, p.d2);
        p.c2 = ff;
    } else {
        p.d2 = p.a2 = p.b2 = p.c2 = _mm_setzero_pd();
    }
    return p;
}

// runPlain for the two filters of lanes 0 and 1.
template <int T>
void runPair(LaneBlock& b, float* out, int count) {
    using Tr = Traits<T>;
    constexpr int kStepLength = FilterSV3Kernel_c::kStepLength;
    PairLanes l = loadPair(b);
    const __m128 k = firstTwo(b.k);
    const __m128 one = _mm_set1_ps(1.0f);
    const float* const inA = b.in[0];
    const float* const inB = b.in[1];
    // The coefficients are worked out again only when f or q change in either filter.
    PassPair p{};
    __m128 lastFq = _mm_set1_ps(-1.0f);
    for (int start = 0, step = 0; start < count; start += kStepLength, ++step) {
        controlStep(pairAt(b.cutoff, step), pairAt(b.resonance, step), pairAt(b.amplitude, step), k, l.level, l.g, l.q,
                    l.levelInc);
        const __m128 f = _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(2.0f), l.g), l.g);
        const __m128 fq = _mm_movelh_ps(f, l.q);
        if (_mm_movemask_ps(_mm_cmpneq_ps(fq, lastFq)) != 0) {
            lastFq = fq;
            p = passPairFrom<T>(_mm_cvtps_pd(f), _mm_cvtps_pd(_mm_sub_ps(one, _mm_mul_ps(f, _mm_set1_ps(0.5f)))),
                                _mm_cvtps_pd(l.q));
        }
        const int end = std::min(start + kStepLength, count);
        for (int n = start; n < end; ++n) {
            l.level = _mm_add_ps(l.level, l.levelInc);
            const __m128d in = _mm_cvtps_pd(_mm_unpacklo_ps(_mm_load_ss(inA + n), _mm_load_ss(inB + n)));
            __m128d o = passPair<T>(l.st, in, p);
            if constexpr (Tr::gain != 1.0) o = _mm_mul_pd(_mm_set1_pd(Tr::gain), o);
            const __m128 out2 = _mm_cvtpd_ps(_mm_mul_pd(o, _mm_cvtps_pd(l.level)));
            out[n] = (out[n] + _mm_cvtss_f32(out2)) + _mm_cvtss_f32(_mm_shuffle_ps(out2, out2, 1));
        }
    }
    storePair(b, l);
}

// runFm for the two filters of lanes 0 and 1. Per sample, both filters' smoothed FM values of both
// half-passes sit in one single-precision vector (lanes: a first, b first, a second, b second), and
// each half-pass's coefficients are worked out as two lanes of doubles right where they are used
// (they do not depend on the filter state, so they do not hold up the passes).
template <int T>
void runFmPair(LaneBlock& b, float* out, int count) {
    using Tr = Traits<T>;
    constexpr int kStepLength = FilterSV3Kernel_c::kStepLength;
    PairLanes l = loadPair(b);
    const __m128 k = firstTwo(b.k);
    const __m128 one = _mm_set1_ps(1.0f);
    const float* const inA = b.in[0];
    const float* const inB = b.in[1];
    const float* const fm[2] = {b.fm[0], b.fm[1]};
    for (int start = 0, step = 0; start < count; start += kStepLength, ++step) {
        controlStep(pairAt(b.cutoff, step), pairAt(b.resonance, step), pairAt(b.amplitude, step), k, l.level, l.g, l.q,
                    l.levelInc);
        const __m128 g4 = _mm_movelh_ps(l.g, l.g);  // the coefficient of each lane of the half-pass vector
        const __m128d qd = _mm_cvtps_pd(l.q);
        const int end = std::min(start + kStepLength, count);
        for (int n = start; n < end; ++n) {
            l.level = _mm_add_ps(l.level, l.levelInc);
            // The smoothed FM value, twice per sample.
            const __m128 m = _mm_mul_ps(pairAt(fm, n), _mm_set1_ps(0.25f));
            const __m128 v1 = _mm_add_ps(m, _mm_mul_ps(_mm_set1_ps(0.75f), l.v));
            l.v = _mm_add_ps(m, _mm_mul_ps(_mm_set1_ps(0.75f), v1));
            const __m128 fp = halfPassCoefficient(_mm_movelh_ps(v1, l.v), g4);
            // The pass coefficients of each half-pass; the high-pass factor comes from the first.
            const __m128d h = _mm_cvtps_pd(_mm_sub_ps(one, _mm_mul_ps(fp, _mm_set1_ps(0.5f))));
            const PassPair p1 = passPairFrom<T>(_mm_cvtps_pd(fp), h, qd);
            const PassPair p2 = passPairFrom<T>(_mm_cvtps_pd(_mm_movehl_ps(fp, fp)), h, qd);
            const __m128d in = _mm_cvtps_pd(_mm_unpacklo_ps(_mm_load_ss(inA + n), _mm_load_ss(inB + n)));
            const __m128d first = _mm_cvtps_pd(_mm_cvtpd_ps(passPair<T>(l.st, in, p1)));  // rounded to float
            const __m128d second = passPair<T>(l.st, in, p2);
            const __m128d o = _mm_mul_pd(_mm_mul_pd(_mm_add_pd(first, second), _mm_set1_pd(Tr::gainFm)),
                                         _mm_cvtps_pd(l.level));
            const __m128 out2 = _mm_cvtpd_ps(o);
            out[n] = (out[n] + _mm_cvtss_f32(out2)) + _mm_cvtss_f32(_mm_shuffle_ps(out2, out2, 1));
        }
    }
    storePair(b, l);
}

using LaneRun = void (*)(LaneBlock&, float*, int);
constexpr LaneRun kPairRuns[8] = {runPair<1>, runPair<2>, runPair<3>, runPair<4>,
                                  runPair<5>, runPair<6>, runPair<7>, runPair<8>};
constexpr LaneRun kFmPairRuns[8] = {runFmPair<1>, runFmPair<2>, runFmPair<3>, runFmPair<4>,
                                    runFmPair<5>, runFmPair<6>, runFmPair<7>, runFmPair<8>};

}  // namespace

void FilterSV3Kernel_c::toLane(LaneBlock& block, int lane, const float* in, const float* fm, const Controls& c) {
    startBlock(c.cutoff[0]);
    block.lp1[lane] = lp1_;
    block.bp1[lane] = bp1_;
    block.lp2[lane] = lp2_;
    block.bp2[lane] = bp2_;
    block.g[lane] = g_;
    block.q[lane] = q_;
    block.level[lane] = level_;
    block.levelInc[lane] = levelInc_;
    block.k[lane] = k_;
    block.fmValue[lane] = fmValue_;
    block.in[lane] = in;
    block.fm[lane] = fm;
    block.cutoff[lane] = c.cutoff;
    block.resonance[lane] = c.resonance;
    block.amplitude[lane] = c.amplitude;
}

void FilterSV3Kernel_c::fromLane(const LaneBlock& block, int lane) {
    lp1_ = block.lp1[lane];
    bp1_ = block.bp1[lane];
    lp2_ = block.lp2[lane];
    bp2_ = block.bp2[lane];
    g_ = block.g[lane];
    q_ = block.q[lane];
    level_ = block.level[lane];
    levelInc_ = block.levelInc[lane];
    fmValue_ = block.fmValue[lane];
}

void FilterSV3Kernel_c::processPair(FilterSV3Kernel_c& a, const float* inA, const float* fmA, const Controls& ca,
                                    FilterSV3Kernel_c& b, const float* inB, const float* fmB, const Controls& cb,
                                    float* out, int count) {
    if (count <= 0 || !inA || !inB || !out || !ca.cutoff || !ca.resonance || !ca.amplitude || !cb.cutoff ||
        !cb.resonance || !cb.amplitude) {
        return;
    }
    if (a.type_ != b.type_ || &a == &b || (fmA == nullptr) != (fmB == nullptr)) {
        a.process(inA, fmA, out, count, ca.cutoff, ca.resonance, ca.amplitude);
        b.process(inB, fmB, out, count, cb.cutoff, cb.resonance, cb.amplitude);
        return;
    }
    LaneBlock block;
    a.toLane(block, 0, inA, fmA, ca);
    b.toLane(block, 1, inB, fmB, cb);
    (fmA != nullptr ? kFmPairRuns : kPairRuns)[a.type_ - 1](block, out, count);
    a.fromLane(block, 0);
    b.fromLane(block, 1);
}

bool FilterSV3Kernel_c::quadAvailable() { return platform::useAvx(); }

bool FilterSV3Kernel_c::processQuad(FilterSV3Kernel_c* const kernels[4], const float* const in[4],
                                    const float* const fm[4], const Controls* const controls[4], float* out,
                                    int count) {
    if (!quadAvailable() || count <= 0 || out == nullptr) return false;
    const bool withFm = fm != nullptr && fm[0] != nullptr;
    for (int i = 0; i < 4; ++i) {
        if (withFm != (fm != nullptr && fm[i] != nullptr)) return false;
        const FilterSV3Kernel_c* k = kernels[i];
        const Controls* c = controls[i];
        if (k == nullptr || in[i] == nullptr || c == nullptr || !c->cutoff || !c->resonance || !c->amplitude) return false;
        if (k->type_ != kernels[0]->type_) return false;
        for (int j = 0; j < i; ++j) {
            if (kernels[j] == k) return false;
        }
    }
    LaneBlock block;
    for (int i = 0; i < 4; ++i) kernels[i]->toLane(block, i, in[i], withFm ? fm[i] : nullptr, *controls[i]);
    runQuadAvx(kernels[0]->type_, block, out, count);
    for (int i = 0; i < 4; ++i) kernels[i]->fromLane(block, i);
    return true;
}

template <int T>
void FilterSV3Kernel_c::runFm(const float* in, const float* fm, float* out, int count,
                              const float* cutoff, const float* resonance, const float* amplitude) {
    using Tr = Traits<T>;
    constexpr int kHalves = 2 * kStepLength;
    State st{lp1_, bp1_, lp2_, bp2_};
    float g = g_, q = q_, level = level_, levelInc = levelInc_, v = fmValue_;
    const float k = k_;
    CoefficientTarget target;
    // Per control step, the coefficients of all its half-passes. They do not depend on the filter
    // state, so they are prepared ahead, two or four at a time, and the per-sample loop only runs
    // the passes.
    alignas(16) float smoothed[kHalves] = {};
    alignas(16) double cf[kHalves], cfh[kHalves], ch[kHalves], cd[kHalves], ca[kHalves], cb[kHalves],
        cc[kHalves], cd2[kHalves], ca2[kHalves], cb2[kHalves], cc2[kHalves];
    for (int start = 0, step = 0; start < count; start += kStepLength, ++step) {
        q = dampingFrom(resonance[step]);
        levelInc = (amplitude[step] - level) * 0.125f;
        g = target.of(cutoff[step], k) + 0.8f * g;
        const int end = std::min(start + kStepLength, count);
        const int len = end - start;

        // The smoothed FM value, updated twice per sample (a recurrence: one after the other).
        for (int i = 0; i < len; ++i) {
            const float m = fm[start + i] * 0.25f;
            v = m + 0.75f * v;
            smoothed[2 * i] = v;
            v = m + 0.75f * v;
            smoothed[2 * i + 1] = v;
        }
        // The half-pass coefficient f' = (2 - g')g'/2 with g' = (0.819 v + 1)^3 g in 0.0001..1.
        const __m128 gv = _mm_set1_ps(g);
        for (int j = 0; j < 2 * len; j += 4) {
            const __m128 b = _mm_add_ps(_mm_mul_ps(_mm_load_ps(smoothed + j), _mm_set1_ps(0.819f)), _mm_set1_ps(1.0f));
            __m128 gp = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(b, b), b), gv);
            gp = _mm_min_ps(_mm_max_ps(gp, _mm_set1_ps(0.0001f)), _mm_set1_ps(1.0f));
            const __m128 fp = _mm_mul_ps(_mm_mul_ps(_mm_sub_ps(_mm_set1_ps(2.0f), gp), gp), _mm_set1_ps(0.5f));
            _mm_store_ps(smoothed + j, fp);
        }
        // The pass coefficients of both half-passes of each sample (passCoefficients, two at once);
        // the high-pass factor h comes from the first half-pass and serves both.
        const __m128d one = _mm_set1_pd(1.0);
        const __m128d qd = _mm_set1_pd(q);
        for (int i = 0; i < len; ++i) {
            const int j = 2 * i;
            double two;  // smoothed[j] and smoothed[j + 1], copied: their address need not be a double's
            std::memcpy(&two, smoothed + j, sizeof two);
            const __m128d f = _mm_cvtps_pd(_mm_castpd_ps(_mm_set_sd(two)));
            __m128d fh = f;
            if constexpr (Tr::highPass) {
                const __m128d h = _mm_set1_pd(1.0f - smoothed[j] * 0.5f);
                _mm_store_pd(ch + j, h);
                fh = _mm_mul_pd(f, h);
            }
            const __m128d d = _mm_sub_pd(one, _mm_mul_pd(fh, qd));
            _mm_store_pd(cf + j, f);
            _mm_store_pd(cfh + j, fh);
            _mm_store_pd(cd + j, d);
            _mm_store_pd(ca + j, _mm_sub_pd(one, _mm_mul_pd(f, fh)));
            _mm_store_pd(cb + j, _mm_mul_pd(f, d));
            _mm_store_pd(cc + j, _mm_mul_pd(f, fh));
            if constexpr (Tr::stage2 != kNone) {
                const __m128d ff = _mm_mul_pd(f, f);
                const __m128d d2 = _mm_sub_pd(one, f);
                _mm_store_pd(cd2 + j, d2);
                _mm_store_pd(ca2 + j, _mm_sub_pd(one, ff));
                _mm_store_pd(cb2 + j, _mm_mul_pd(f, d2));
                _mm_store_pd(cc2 + j, ff);
            }
        }

        const double qs = q;
        for (int i = 0; i < len; ++i) {
            const int n = start + i;
            level += levelInc;
            const double x = in[n];
            Pass p;
            int j = 2 * i;
            p = Pass{cf[j], cfh[j], Tr::highPass ? ch[j] : 1.0, qs, ca[j], cb[j], cc[j], cd[j],
                     Tr::stage2 != kNone ? ca2[j] : 0.0, Tr::stage2 != kNone ? cb2[j] : 0.0,
                     Tr::stage2 != kNone ? cc2[j] : 0.0, Tr::stage2 != kNone ? cd2[j] : 0.0};
            const float oFirst = static_cast<float>(pass<T>(st, x, p));
            ++j;
            p = Pass{cf[j], cfh[j], Tr::highPass ? ch[j] : 1.0, qs, ca[j], cb[j], cc[j], cd[j],
                     Tr::stage2 != kNone ? ca2[j] : 0.0, Tr::stage2 != kNone ? cb2[j] : 0.0,
                     Tr::stage2 != kNone ? cc2[j] : 0.0, Tr::stage2 != kNone ? cd2[j] : 0.0};
            const double oSecond = pass<T>(st, x, p);
            out[n] += static_cast<float>((oFirst + oSecond) * Tr::gainFm * level);
        }
    }
    lp1_ = st.lp1; bp1_ = st.bp1;
    lp2_ = st.lp2; bp2_ = st.bp2;
    g_ = g; q_ = q; level_ = level; levelInc_ = levelInc; fmValue_ = v;
}

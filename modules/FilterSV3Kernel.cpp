#include "modules/FilterSV3Kernel.h"

#include <algorithm>

#include <emmintrin.h>

namespace {

// What distinguishes the eight types: input scale, stage-1 clamp, the stage-2 input, the stage-2
// clamp, the output and its gain. Everything is known at compile time, so each type gets its own loop.
enum Stage2 { kNone, kFromLow, kFromHigh, kFromBand, kFromNotch };
enum Output { kLow, kHigh, kBand, kNotch };

template <int T>
struct Traits {
    static constexpr bool fullScale = T == 1 || T == 7;   // LP12 and BR12 take the input unscaled
    static constexpr double s = fullScale ? 1.0 : 0.7;
    static constexpr double limit1 = fullScale ? 1.0 : 0.75;
    // BR24 has no output gain in the plain kernel; with FM every type but LP12 and BR12 has 0.71.
    static constexpr double gain = (fullScale || T == 8) ? 1.0 : 1.42;
    static constexpr double gainFm = fullScale ? 0.5 : 0.71;
    static constexpr bool highPass = T == 3 || T == 4;
    static constexpr int stage2 = T == 2   ? kFromLow
                                  : T == 4 ? kFromHigh
                                  : T == 6 ? kFromBand
                                  : T == 8 ? kFromNotch
                                           : kNone;
    static constexpr bool clamp2 = T == 2 || T == 8;
    static constexpr int output = (T == 1 || T == 2)   ? kLow
                                  : (T == 3 || T == 4) ? kHigh
                                  : (T == 5 || T == 6) ? kBand
                                                       : kNotch;
};

// Clamps without branches (maxss/minss, maxsd/minsd); a NaN becomes the lower bound.
inline float clampF(float v, float lo, float hi) {
    return _mm_cvtss_f32(_mm_min_ss(_mm_max_ss(_mm_set_ss(v), _mm_set_ss(lo)), _mm_set_ss(hi)));
}
inline double clampD(double v, double lo, double hi) {
    return _mm_cvtsd_f64(_mm_min_sd(_mm_max_sd(_mm_set_sd(v), _mm_set_sd(lo)), _mm_set_sd(hi)));
}

// The filter state while a block runs, kept in locals so it stays in registers.
struct State {
    double lp1, hp1, bp1, lp2, hp2, bp2;
};

// One filter pass with coefficient f on input x; returns the type's output o.
template <int T>
inline double pass(State& st, double x, double f, double q, double h) {
    using Tr = Traits<T>;
    // The same sums as hp1 = s x - lp1 - q bp1, bp1 += f hp1, lp1 += f bp1, grouped so that the
    // recurrence through lp1 is as short as possible: the terms that depend only on the previous
    // bp1 are formed while lp1 is still being computed.
    const double drive = Tr::s * x - q * st.bp1;
    const double lpBase = st.lp1 + f * st.bp1;
    double hp1 = drive - st.lp1;
    if constexpr (Tr::highPass) hp1 *= h;
    st.hp1 = hp1;
    st.bp1 += f * hp1;
    st.lp1 = clampD(lpBase + (f * f) * hp1, -Tr::limit1, Tr::limit1);
    if constexpr (Tr::stage2 == kNone) {
        if constexpr (Tr::output == kLow) return st.lp1;
        else if constexpr (Tr::output == kHigh) return st.hp1;
        else if constexpr (Tr::output == kBand) return st.bp1;
        else return st.lp1 + st.hp1;
    } else {
        float in2f;   // stage 1's output, rounded to single precision
        if constexpr (Tr::stage2 == kFromLow) in2f = static_cast<float>(st.lp1);
        else if constexpr (Tr::stage2 == kFromHigh) in2f = static_cast<float>(st.hp1);
        else if constexpr (Tr::stage2 == kFromBand) in2f = static_cast<float>(st.bp1);
        else in2f = static_cast<float>(st.lp1 + st.hp1);
        // hp2 = in2 - lp2 - bp2, bp2 += f hp2, lp2 += f bp2, grouped as in stage 1.
        const double lpBase2 = st.lp2 + f * st.bp2;
        const double hp2 = (static_cast<double>(in2f) - st.bp2) - st.lp2;
        st.hp2 = hp2;
        st.bp2 += f * hp2;
        if constexpr (Tr::clamp2) st.lp2 = clampD(lpBase2 + (f * f) * hp2, -1.0, 1.0);
        else st.lp2 = lpBase2 + (f * f) * hp2;
        if constexpr (Tr::output == kLow) return st.lp2;
        else if constexpr (Tr::output == kHigh) return st.hp2;
        else if constexpr (Tr::output == kBand) return st.bp2;
        else return st.lp2 + st.hp2;
    }
}

// Damping from the resonance control: r = clamp(res x 0.9, 0, 0.9), q = 1 - (2 - r) r.
inline float dampingFrom(float resonance) {
    const float r = clampF(resonance * 0.9f, 0.0f, 0.9f);
    return 1.0f - (2.0f - r) * r;
}

}  // namespace

FilterSV3Kernel_c::FilterSV3Kernel_c() = default;

float FilterSV3Kernel_c::expApprox(float x) {
    const float p = ((x * 0.0008231205f + 0.015773937f) * x + 0.17450295f) * x + 1.0f;
    const float p2 = p * p;
    return p2 * p2;
}

void FilterSV3Kernel_c::setSampleRate(float sampleRate) {
    if (!(sampleRate > 0.0f)) return;
    k_ = clampF(0.2f * 44100.0f / sampleRate, 0.02f, 0.2f);
}

void FilterSV3Kernel_c::resetState() {
    lp1_ = hp1_ = bp1_ = 0.0;
    lp2_ = hp2_ = bp2_ = 0.0;
    fmValue_ = 1.0f;
    level_ = 0.0f;
    levelInc_ = 0.0f;
    firstBlock_ = true;
}

void FilterSV3Kernel_c::setType(int type) { type_ = std::clamp(type, 1, 8); }

void FilterSV3Kernel_c::process(const float* in, const float* fm, float* out, int count,
                                const float* cutoff, const float* resonance, const float* amplitude) {
    if (count <= 0 || !in || !out || !cutoff || !resonance || !amplitude) return;
    if (firstBlock_) {
        // The coefficient starts at the note's first cutoff, without smoothing or rate factor.
        const float u = clampF(cutoff[0], 0.0f, 1.0f);
        g_ = expApprox(10.0f * u - 5.0f) * 0.03125f;
        firstBlock_ = false;
    }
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
    State st{lp1_, hp1_, bp1_, lp2_, hp2_, bp2_};
    float g = g_, q = q_, level = level_, levelInc = levelInc_;
    const float k = k_;
    for (int start = 0, step = 0; start < count; start += kStepLength, ++step) {
        // Control step: damping, level ramp, smoothed coefficient.
        q = dampingFrom(resonance[step]);
        levelInc = (amplitude[step] - level) * 0.125f;
        const float u = clampF(cutoff[step], 0.0f, 1.0f);
        g = expApprox(10.0f * u - 5.0f) * 0.03125f * k + 0.8f * g;
        const float f = (2.0f - g) * g;
        const float h = 1.0f - f * 0.5f;
        const int end = std::min(start + kStepLength, count);
        for (int n = start; n < end; ++n) {
            level += levelInc;
            const double o = pass<T>(st, in[n], f, q, h);
            out[n] += static_cast<float>(Tr::gain * o * level);
        }
    }
    lp1_ = st.lp1; hp1_ = st.hp1; bp1_ = st.bp1;
    lp2_ = st.lp2; hp2_ = st.hp2; bp2_ = st.bp2;
    g_ = g; q_ = q; level_ = level; levelInc_ = levelInc;
}

template <int T>
void FilterSV3Kernel_c::runFm(const float* in, const float* fm, float* out, int count,
                              const float* cutoff, const float* resonance, const float* amplitude) {
    using Tr = Traits<T>;
    State st{lp1_, hp1_, bp1_, lp2_, hp2_, bp2_};
    float g = g_, q = q_, level = level_, levelInc = levelInc_, v = fmValue_;
    const float k = k_;
    for (int start = 0, step = 0; start < count; start += kStepLength, ++step) {
        q = dampingFrom(resonance[step]);
        levelInc = (amplitude[step] - level) * 0.125f;
        const float u = clampF(cutoff[step], 0.0f, 1.0f);
        g = expApprox(10.0f * u - 5.0f) * 0.03125f * k + 0.8f * g;
        const int end = std::min(start + kStepLength, count);
        for (int n = start; n < end; ++n) {
            level += levelInc;
            const double x = in[n];
            const float m = fm[n] * 0.25f;
            // First half-pass; the high-pass factor h comes from it and serves both.
            v = m + 0.75f * v;
            float b = v * 0.819f + 1.0f;
            float gp = clampF(b * b * b * g, 0.0001f, 1.0f);
            float fp = (2.0f - gp) * gp * 0.5f;
            const float h = 1.0f - fp * 0.5f;
            const float oFirst = static_cast<float>(pass<T>(st, x, fp, q, h));
            // Second half-pass on the same input sample.
            v = m + 0.75f * v;
            b = v * 0.819f + 1.0f;
            gp = clampF(b * b * b * g, 0.0001f, 1.0f);
            fp = (2.0f - gp) * gp * 0.5f;
            const double oSecond = pass<T>(st, x, fp, q, h);
            out[n] += static_cast<float>((oFirst + oSecond) * Tr::gainFm * level);
        }
    }
    lp1_ = st.lp1; hp1_ = st.hp1; bp1_ = st.bp1;
    lp2_ = st.lp2; hp2_ = st.hp2; bp2_ = st.bp2;
    g_ = g; q_ = q; level_ = level; levelInc_ = levelInc; fmValue_ = v;
}

/*
 * Applies one of three distortion curves to a mono signal: Hard (a rational saturator), Soft (a
 * polynomial blended with the dry signal) and Modula (the Hard curve whose intensity and gain come
 * per 8-sample step from two external buffers). process picks the buffers and render dispatches on
 * the "Type" parameter. Separate buffers are added into, and the same buffer is overwritten.
 * Modula needs both buffers from setModulaBuffers; without them it runs the Hard curve. Its level
 * ramp carries over between blocks in modulaLevelState. blockCurve and the *Factors helpers expose
 * the same constants so callers can apply a block's curve themselves.
 */
#include "modules/DistSimp1.h"

#include <algorithm>
#include <cmath>

#include "framework/InBuffer2.h"

namespace {
// Three names, each padded to six characters, in the order kHard, kSoft, kModula.
const char kCurveList[] = "Hard  Soft  Modula";

inline float clampUnit(float v) { return std::min(1.0f, std::max(0.0f, v)); }

// y = x (0.4 k / (|x| + 1.001 - k) + (1 - k)): identity at k = 0, towards 0.4 sign(x) at k = 1.
template <bool Accumulate>
inline void hardCurve(const float* in, float* out, int from, int to, double k, float gain, float gainInc,
                      float& level) {
    // Worked value: k = 0.5 (intensity 0.0625) gives a = 0.2, b = 0.501, c = 0.5, so x = 1 maps to
    // 0.2 / 1.501 + 0.5 ≈ 0.633.
    const float a = static_cast<float>(0.4 * k);
    const float b = static_cast<float>(1.001 - k);
    const float c = static_cast<float>(1.0 - k);
    for (int n = from; n < to; ++n) {
        // The level is stepped before it is used. With gainInc = (target - level) / 8, the eighth
        // sample of a full step lands exactly on the target.
        level += gainInc;
        const float x = in[n];
        const float y = x * (a / (std::fabs(x) + b) + c) * (gain * level);
        if constexpr (Accumulate) out[n] += y;
        else out[n] = y;
    }
}
}  // namespace

DistSimp1_c::DistSimp1_c() = default;

DistSimp1_c::~DistSimp1_c() = default;

void DistSimp1_c::defineParameters(ParaSet_c** shared, int setCount) {
    Parameter_c* p = beginDefinition(shared, setCount, kParameterCount, 200);
    if (p == nullptr) return;
    p[kOnOff].defineSwitch("S0 On/Off", 1);
    p[kIntense].define("Intense", "%", 0.0f, 0, 100, 2, 0, 0);
    p[kType].defineEnum("Type ", "", 0, 2, 6, 0, kCurveList, nullptr);
    endDefinition();
}

std::int32_t DistSimp1_c::getModuleId() { return kModuleId; }

float DistSimp1_c::getDisplayValue(int which) {
    const Parameter_c* p = currentParameters;
    if (which == 0 && p != nullptr) return clampUnit(p[kIntense].getFloat());
    return 0.0f;
}

void DistSimp1_c::setModulaBuffers(const float* level, const float* intensity) {
    modulaLevel = level;
    modulaIntensity = intensity;
}

void DistSimp1_c::hard(const float* in, float* out, int count, float intensity, bool accumulate) {
    // The fourth root makes the curve bend early: intensity 0.0625 already gives k = 0.5.
    const double k = std::pow(static_cast<double>(clampUnit(intensity)), 0.25);
    float level = 1.0f;
    if (accumulate) hardCurve<true>(in, out, 0, count, k, 1.0f, 0.0f, level);
    else hardCurve<false>(in, out, 0, count, k, 1.0f, 0.0f, level);
}

void DistSimp1_c::hardFactors(float intensity, float& a, float& b, float& c) {
    // As hardCurve has them; its level stays 1 (gain 1, no ramp), so y = x (a / (|x| + b) + c).
    const double k = std::pow(static_cast<double>(clampUnit(intensity)), 0.25);
    a = static_cast<float>(0.4 * k);
    b = static_cast<float>(1.001 - k);
    c = static_cast<float>(1.0 - k);
}

// At intensity 1, wet = 0.5 and dry = 0, so soft maps x = 0.5 to 0.75 and x = 1 to 0.5.
void DistSimp1_c::softFactors(float intensity, float& wet, float& dry) {
    const float i = clampUnit(intensity);
    wet = i * 0.5f;
    dry = 1.0f - i;
}

float DistSimp1_c::intensity() const {
    const Parameter_c* p = currentParameters;
    return p != nullptr ? clampUnit(p[kIntense].getFloat()) : 0.0f;
}

// Returns -1 when there are no parameters, or when Modula has its buffers, because then the
// factors change every step. Soft puts wet in a and dry in b. Hard, and Modula without buffers as
// in render, fills a, b and c.
int DistSimp1_c::blockCurve(float& a, float& b, float& c) const {
    a = b = c = 0.0f;
    const Parameter_c* p = currentParameters;
    if (p == nullptr) return -1;
    const float i = p[kIntense].getFloat();
    const int type = p[kType].getValue();
    if (type == kSoft) {
        softFactors(i, a, b);
        return kSoft;
    }
    if (type == kModula && modulaLevel != nullptr && modulaIntensity != nullptr) return -1;
    hardFactors(i, a, b, c);
    return kHard;
}

void DistSimp1_c::soft(const float* in, float* out, int count, float intensity, bool accumulate) {
    // y = ((1 - |x|) 4 + 1) x I 0.5 + (1 - I) x
    float wet = 0.0f, dry = 0.0f;
    softFactors(intensity, wet, dry);
    for (int n = 0; n < count; ++n) {
        const float x = in[n];
        const float y = ((1.0f - std::fabs(x)) * 4.0f + 1.0f) * x * wet + dry * x;
        if (accumulate) out[n] += y;
        else out[n] = y;
    }
}

void DistSimp1_c::modula(const float* in, float* out, int count, const float* level,
                         const float* intensity, float& levelState, bool accumulate) {
    float lv = levelState;
    // level and intensity hold one entry per step of 8 samples, so count = 20 reads entries 0..2.
    for (int start = 0, step = 0; start < count; start += 8, ++step) {
        const float i = std::min(0.99f, std::max(1e-5f, intensity[step]));
        const double k = std::pow(static_cast<double>(i), 0.25);
        // A final partial step ramps only part of the way: with 4 of 8 samples, the level moves
        // halfway. That partial value is what levelState keeps.
        const float inc = (level[step] - lv) * 0.125f;
        const int end = std::min(start + 8, count);
        if (accumulate) hardCurve<true>(in, out, start, end, k, 1.0f, inc, lv);
        else hardCurve<false>(in, out, start, end, k, 1.0f, inc, lv);
    }
    levelState = lv;
}

void DistSimp1_c::render(const float* in, float* out, int count) {
    const Parameter_c* p = currentParameters;
    if (p == nullptr || count <= 0 || in == nullptr || out == nullptr) return;
    // Distinct buffers are summed into and the same buffer is overwritten, so in-place use does
    // not double the signal.
    const bool accumulate = in != out;
    const float intensity = p[kIntense].getFloat();
    switch (p[kType].getValue()) {
    case kSoft:
        soft(in, out, count, intensity, accumulate);
        break;
    case kModula:
        if (modulaLevel != nullptr && modulaIntensity != nullptr) {
            modula(in, out, count, modulaLevel, modulaIntensity, modulaLevelState, accumulate);
            break;
        }
        [[fallthrough]];   // without its buffers Modula is the Hard curve
    default:
        hard(in, out, count, intensity, accumulate);
        break;
    }
}

void DistSimp1_c::process(int count) {
    if (!prepared || count <= 0 || currentParameters == nullptr || input == nullptr) return;
    setBusy(true);
    if (output == nullptr || output == input) {
        // In place: the curve replaces the samples of the (mono) buffer.
        if (!input->holdsStereoContent() && !input->holdsSixContent()) {
            if (float* samples = beginMonoWrite(input, count)) {
                render(samples, samples, count);
                endMonoWrite(input);
            }
        }
    } else if (const float* in = readMono(input, count)) {
        if (float* out = beginMonoWrite(output, count)) {
            render(in, out, count);
            endMonoWrite(output);
        }
    }
    setBusy(false);
}

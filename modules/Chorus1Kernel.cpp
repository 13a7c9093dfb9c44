#include "modules/Chorus1Kernel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

inline double clampRate(double d) {
    // NaN-safe: the bound is the first operand of max.
    return std::min(Chorus1Kernel_c::kMaxRate, std::max(Chorus1Kernel_c::kMinRate, d));
}

// Linear interpolation of the line at position r. The integer part comes from the 1.5 x 2^52
// rounding trick (the offset just under 1/2 turns round-to-nearest into floor), so negative positions
// work as well and no library call is needed; indices are masked.
inline float tap(const float* line, unsigned mask, double r) {
    const double t = r - 0.49999999 + 6755399441055744.0;
    std::int64_t bits;
    std::memcpy(&bits, &t, sizeof bits);
    const auto i = static_cast<std::int32_t>(bits);
    const float frac = static_cast<float>(r - static_cast<double>(i));
    const float a = line[static_cast<unsigned>(i) & mask];
    const float b = line[static_cast<unsigned>(i + 1) & mask];
    return a + frac * (b - a);
}

}  // namespace

Chorus1Kernel_c::Chorus1Kernel_c() = default;

Chorus1Kernel_c::~Chorus1Kernel_c() { delete[] line_; }

int Chorus1Kernel_c::lineLengthFor(float sampleRate) {
    if (!(sampleRate > 0.0f)) return 0;
    const double needed = 1.0 + std::trunc(static_cast<double>(sampleRate) * 0.012);
    if (needed > static_cast<double>(1 << 24)) return 0;   // no sensible rate needs more
    int length = 1;
    while (length < needed) length <<= 1;
    return length;
}

bool Chorus1Kernel_c::allocate(float sampleRate) {
    const int length = lineLengthFor(sampleRate);
    delete[] line_;
    line_ = nullptr;
    length_ = 0;
    mask_ = 0;
    if (length <= 0) return false;
    line_ = new (std::nothrow) float[static_cast<std::size_t>(length) + kSpare]();
    if (!line_) return false;
    length_ = length;
    mask_ = static_cast<unsigned>(length - 1);
    clearState();
    setDelays(wanted_[0], wanted_[1], wanted_[2]);
    return true;
}

void Chorus1Kernel_c::clearState() {
    w_ = 0;
    for (double& r : r_) r = 0.0;
    if (line_) std::fill(line_, line_ + length_ + kSpare, 0.0f);
}

void Chorus1Kernel_c::setDelays(double d, double d3, double d4) {
    // A tap lags its target by one control step, and taps 3 and 4 swing by up to 75 %; keep every
    // reachable lag inside the line (longer ones would read overwritten samples) and never ahead of
    // the write index (a negative tap-4 delay would read the previous lap of the line).
    wanted_[0] = d;
    wanted_[1] = d3;
    wanted_[2] = d4;
    const double room = length_ > 0 ? (length_ - 2 * kStepLength) / 1.75 : 0.0;
    d_ = std::clamp(d, 0.0, room);
    d3_ = std::clamp(d3, 0.0, room);
    d4_ = std::clamp(d4, 0.0, room);
}

void Chorus1Kernel_c::setGains(float main, float cross, float dry) {
    main_ = main;
    cross_ = cross;
    dry_ = dry;
}

void Chorus1Kernel_c::alignExtraTaps() { r_[2] = r_[3] = r_[0]; }

void Chorus1Kernel_c::process(const float* in, float* left, float* right, int count) {
    if (!line_ || count <= 0 || !in || !left || !right) return;
    if (fourTaps_) run<true>(in, left, right, count);
    else run<false>(in, left, right, count);
    if (w_ > kWrapLimit) wrapIndices();
}

void Chorus1Kernel_c::advanceCell(int i) {
    LfoCell& c = cells_[i];
    c.counter -= 1;
    c.value += c.increment;
    if (c.counter < 1 && hook_) hook_(hookContext_, i);
}

template <bool FourTaps>
void Chorus1Kernel_c::run(const float* in, float* left, float* right, int count) {
    float* const line = line_;
    const unsigned mask = mask_;
    const float dry = dry_, main = main_, cross = cross_;
    std::int64_t w = w_;
    double r1 = r_[0], r2 = r_[1], r3 = r_[2], r4 = r_[3];
    for (int start = 0; start < count; start += kStepLength) {
        // Control step: the taps head for their modulated delays at a limited rate.
        advanceCell(0);
        const double m = static_cast<double>(cells_[0].value) * 0.66666;
        const double wd = static_cast<double>(w);
        rate_[0] = clampRate((wd - (1.0 + m) * d_ - r1) * 0.125);
        rate_[1] = clampRate((wd - (1.0 - m) * d_ - r2) * 0.125);
        if constexpr (FourTaps) {
            advanceCell(1);
            advanceCell(2);
            const double l2 = cells_[1].value, l3 = cells_[2].value;
            rate_[2] = clampRate((wd - (1.0 - 0.75 * l2) * d3_ - r3) * 0.125);
            rate_[3] = clampRate((wd - (1.0 + 0.75 * l3) * d4_ - r4) * 0.125);
        }
        const double d1 = rate_[0], d2 = rate_[1], d3 = rate_[2], d4 = rate_[3];
        const int end = std::min(start + kStepLength, count);
        for (int n = start; n < end; ++n) {
            const float x = in[n];
            line[static_cast<unsigned>(w) & mask] = x;
            ++w;
            float l = tap(line, mask, r1);
            float r = tap(line, mask, r2);
            if constexpr (FourTaps) {
                l += tap(line, mask, r3);
                r += tap(line, mask, r4);
            }
            const float dryPart = x * dry;
            left[n] += dryPart + r * cross + l * main;
            right[n] += dryPart + l * cross + r * main;
            r1 += d1;
            r2 += d2;
            if constexpr (FourTaps) {
                r3 += d3;
                r4 += d4;
            }
        }
    }
    w_ = w;
    r_[0] = r1; r_[1] = r2; r_[2] = r3; r_[3] = r4;
}

void Chorus1Kernel_c::wrapIndices() {
    const std::int64_t folded = (w_ % length_) + length_;
    const double shift = static_cast<double>(folded - w_);
    w_ = folded;
    r_[0] += shift;
    r_[1] += shift;
    if (r_[2] > 0.0001) {
        r_[2] += shift;
        r_[3] += shift;
    }
    for (int i = 2; i < 4; ++i) {
        if (r_[i] < 0.0) r_[i] += length_ * std::ceil(-r_[i] / length_);
    }
}

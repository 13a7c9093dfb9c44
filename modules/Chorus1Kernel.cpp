#include "modules/Chorus1Kernel.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>

#include "modules/Chorus1KernelAvx2.h"
#include "modules/VectorUnits.h"

namespace {

// The taps are computed four at a time in SSE2 lanes: the four read positions of one sample with four
// taps, or the two positions of two consecutive samples with two taps. Every lane does the same double
// and float operations, in the same order, as one tap computed on its own:
//   i = floor(r), frac = float(r - i), tap = a + frac * (b - a) with a = line[i], b = line[i + 1].

// Masked integer parts (into k) and fractions of the positions (p01 lanes 0 and 1, p23 lanes 2 and 3).
// The integer part comes from the 1.5 x 2^52 rounding trick (the offset just under 1/2 turns
// round-to-nearest into floor): the low 32 bits of each sum are the integer, so negative positions
// work as well and no library call is needed.
[[gnu::always_inline]] inline void splitPositions(__m128d p01, __m128d p23, __m128i mask,
                                                  std::uint32_t (&k)[4], __m128& frac) {
    const __m128d half = _mm_set1_pd(0.49999999);
    const __m128d magic = _mm_set1_pd(6755399441055744.0);
    const __m128 t01 = _mm_castpd_ps(_mm_add_pd(_mm_sub_pd(p01, half), magic));
    const __m128 t23 = _mm_castpd_ps(_mm_add_pd(_mm_sub_pd(p23, half), magic));
    const __m128i i = _mm_castps_si128(_mm_shuffle_ps(t01, t23, _MM_SHUFFLE(2, 0, 2, 0)));
    const __m128d f01 = _mm_sub_pd(p01, _mm_cvtepi32_pd(i));
    const __m128d f23 = _mm_sub_pd(p23, _mm_cvtepi32_pd(_mm_shuffle_epi32(i, _MM_SHUFFLE(3, 2, 3, 2))));
    frac = _mm_movelh_ps(_mm_cvtpd_ps(f01), _mm_cvtpd_ps(f23));
    _mm_store_si128(reinterpret_cast<__m128i*>(k), _mm_and_si128(i, mask));
    // Keeps the indices in memory: four loads are cheaper than moving each lane out of the register
    // (the empty statement only tells the compiler that k may have changed).
    asm("" : "+m"(k));
}

// line[k0], line[k0 + 1], line[k1], line[k1 + 1]. The entry after the line repeats line[0], so both
// neighbours of a tap are one 8-byte load even at the end of the line.
[[gnu::always_inline]] inline __m128 loadPairs(const float* line, std::uint32_t k0, std::uint32_t k1) {
    const __m128 lo = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(line + k0)));
    return _mm_loadh_pi(lo, reinterpret_cast<const __m64*>(line + k1));
}

// a + frac * (b - a) in four lanes, from the pairs of lanes 0, 1 (ab01) and 2, 3 (ab23).
[[gnu::always_inline]] inline __m128 interpolate(__m128 ab01, __m128 ab23, __m128 frac) {
    const __m128 a = _mm_shuffle_ps(ab01, ab23, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 b = _mm_shuffle_ps(ab01, ab23, _MM_SHUFFLE(3, 1, 3, 1));
    return _mm_add_ps(a, _mm_mul_ps(frac, _mm_sub_ps(b, a)));
}

// Writes the input sample at w; line[mask + 1] mirrors line[0].
[[gnu::always_inline]] inline void writeSample(float* line, std::uint64_t mask, std::uint64_t w, float x) {
    const std::uint64_t k = w & mask;
    line[k] = x;
    if (k == 0) line[mask + 1] = x;
}

// One sample with four taps: writes x, reads the taps, moves the positions on. Returns the left sum
// (tap 1 + tap 3) in lane 0 and the right sum (tap 2 + tap 4) in lane 1.
[[gnu::always_inline]] inline __m128 fourTapSample(float* line, std::uint64_t mask, __m128i maskv,
                                                   std::uint64_t w, float x, __m128d& p01, __m128d& p23,
                                                   __m128d d01, __m128d d23) {
    alignas(16) std::uint32_t k[4];
    __m128 frac;
    splitPositions(p01, p23, maskv, k, frac);
    writeSample(line, mask, w, x);
    const __m128 t = interpolate(loadPairs(line, k[0], k[1]), loadPairs(line, k[2], k[3]), frac);
    p01 = _mm_add_pd(p01, d01);
    p23 = _mm_add_pd(p23, d23);
    return _mm_add_ps(t, _mm_castsi128_ps(_mm_shuffle_epi32(_mm_castps_si128(t), _MM_SHUFFLE(3, 2, 3, 2))));
}

// Two samples with two taps: (left, right) of the first sample in lanes 0, 1, of the second in 2, 3.
// Each sample is written before its own taps are read, as a tap may read the sample just written.
[[gnu::always_inline]] inline __m128 twoTapPair(float* line, std::uint64_t mask, __m128i maskv,
                                                std::uint64_t w, const float* x, __m128d& p01, __m128d d01) {
    const __m128d next = _mm_add_pd(p01, d01);
    alignas(16) std::uint32_t k[4];
    __m128 frac;
    splitPositions(p01, next, maskv, k, frac);
    writeSample(line, mask, w, x[0]);
    const __m128 ab01 = loadPairs(line, k[0], k[1]);
    writeSample(line, mask, w + 1, x[1]);
    const __m128 ab23 = loadPairs(line, k[2], k[3]);
    p01 = _mm_add_pd(next, d01);
    return interpolate(ab01, ab23, frac);
}

// One sample with two taps: left in lane 0, right in lane 1.
[[gnu::always_inline]] inline __m128 twoTapSample(float* line, std::uint64_t mask, __m128i maskv,
                                                  std::uint64_t w, float x, __m128d& p01, __m128d d01) {
    alignas(16) std::uint32_t k[4];
    __m128 frac;
    splitPositions(p01, p01, maskv, k, frac);
    writeSample(line, mask, w, x);
    const __m128 ab = loadPairs(line, k[0], k[1]);
    p01 = _mm_add_pd(p01, d01);
    return interpolate(ab, ab, frac);
}

struct Gains {
    float dry, main, cross;
    __m128 dry4, main4, cross4;
};

// Adds four samples: left += x dry + R cross + L main, right += x dry + L cross + R main. Left is
// stored before right is read, so one buffer for both sides sums as it does sample by sample.
[[gnu::always_inline]] inline void mixFour(const Gains& g, __m128 l, __m128 r, const float* in,
                                           float* left, float* right) {
    const __m128 dryPart = _mm_mul_ps(_mm_loadu_ps(in), g.dry4);
    const __m128 toLeft = _mm_add_ps(_mm_add_ps(dryPart, _mm_mul_ps(r, g.cross4)), _mm_mul_ps(l, g.main4));
    const __m128 toRight = _mm_add_ps(_mm_add_ps(dryPart, _mm_mul_ps(l, g.cross4)), _mm_mul_ps(r, g.main4));
    _mm_storeu_ps(left, _mm_add_ps(_mm_loadu_ps(left), toLeft));
    _mm_storeu_ps(right, _mm_add_ps(_mm_loadu_ps(right), toRight));
}

// The same for one sample whose tap sums are lanes 0 (left) and 1 (right) of s.
[[gnu::always_inline]] inline void mixOne(const Gains& g, __m128 s, float x, float* left, float* right) {
    const float l = _mm_cvtss_f32(s);
    const float r = _mm_cvtss_f32(_mm_shuffle_ps(s, s, _MM_SHUFFLE(1, 1, 1, 1)));
    const float dryPart = x * g.dry;
    *left += dryPart + r * g.cross + l * g.main;
    *right += dryPart + l * g.cross + r * g.main;
}

// Rates clamped to kMinRate..kMaxRate; a NaN becomes kMinRate.
[[gnu::always_inline]] inline __m128d clampRates(__m128d d) {
    return _mm_min_pd(_mm_max_pd(d, _mm_set1_pd(Chorus1Kernel_c::kMinRate)),
                      _mm_set1_pd(Chorus1Kernel_c::kMaxRate));
}

// True when the two buffers of count floats overlap without starting at the same address.
bool overlapShifted(const float* a, const float* b, int count) {
    const auto pa = reinterpret_cast<std::uintptr_t>(a);
    const auto pb = reinterpret_cast<std::uintptr_t>(b);
    const std::uintptr_t bytes = static_cast<std::uintptr_t>(count) * sizeof(float);
    return pa != pb && pa < pb + bytes && pb < pa + bytes;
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
    // Buffers that overlap at an offset see each other's writes sample by sample; they get the path
    // that adds every output sample in turn. Distinct or identical buffers take four at a time.
    const bool byFours = !overlapShifted(in, left, count) && !overlapShifted(in, right, count) &&
                         !overlapShifted(left, right, count);
    if (fourTaps_) run<true>(in, left, right, count, byFours);
    else run<false>(in, left, right, count, byFours);
    if (w_ > kWrapLimit) wrapIndices();
}

void Chorus1Kernel_c::advanceCell(int i) {
    LfoCell& c = cells_[i];
    c.counter -= 1;
    c.value += c.increment;
    if (c.counter < 1 && hook_) hook_(hookContext_, i);
}

template <bool FourTaps>
void Chorus1Kernel_c::run(const float* in, float* left, float* right, int count, bool byFours) {
    float* const line = line_;
    const std::uint64_t mask = mask_;
    const __m128i maskv = _mm_set1_epi32(static_cast<int>(mask));
    const Gains gains{dry_, main_, cross_, _mm_set1_ps(dry_), _mm_set1_ps(main_), _mm_set1_ps(cross_)};
    std::int64_t w = w_;
    __m128d p01 = _mm_loadu_pd(r_);        // r1, r2
    __m128d p23 = _mm_loadu_pd(r_ + 2);    // r3, r4
    __m128d d23 = _mm_loadu_pd(rate_ + 2);
    // The write index as a double (exact) for the control steps.
    __m128d wd = _mm_set1_pd(static_cast<double>(w));
    // Steps of a full 8 samples before this take the path that adds four output samples at a time
    // (with four taps and AVX2, two samples at a time and eight output samples at once).
    const int byFoursEnd = byFours ? count - count % kStepLength : 0;
    const bool wide = FourTaps && byFoursEnd > 0 && vectorunits::usableBits() >= 256;
    for (int start = 0; start < count; start += kStepLength) {
        // Control step: the taps head for their modulated delays at a limited rate. Lane 0 holds
        // (1 + m) D for tap 1, lane 1 (1 - m) D for tap 2 (1 + (-m): the same bits as 1 - m in every
        // rounding mode; so is -0.75 l below, as 0.75 l is exact).
        advanceCell(0);
        const double m = static_cast<double>(cells_[0].value) * 0.66666;
        const __m128d one = _mm_set1_pd(1.0);
        const __m128d eighth = _mm_set1_pd(0.125);
        const __m128d m01 = _mm_mul_pd(_mm_set1_pd(m), _mm_setr_pd(1.0, -1.0));
        const __m128d lag01 = _mm_mul_pd(_mm_add_pd(one, m01), _mm_set1_pd(d_));
        const __m128d d01 = clampRates(_mm_mul_pd(_mm_sub_pd(_mm_sub_pd(wd, lag01), p01), eighth));
        _mm_storeu_pd(rate_, d01);
        if constexpr (FourTaps) {
            advanceCell(1);
            advanceCell(2);
            // (1 - 0.75 LFO 2) D3 and (1 + 0.75 LFO 3) D4.
            const __m128d l23 = _mm_setr_pd(cells_[1].value, cells_[2].value);
            const __m128d lag23 = _mm_mul_pd(_mm_add_pd(one, _mm_mul_pd(l23, _mm_setr_pd(-0.75, 0.75))),
                                             _mm_setr_pd(d3_, d4_));
            d23 = clampRates(_mm_mul_pd(_mm_sub_pd(_mm_sub_pd(wd, lag23), p23), eighth));
            _mm_storeu_pd(rate_ + 2, d23);
        }
        const float* const x = in + start;
        float* const l = left + start;
        float* const r = right + start;
        const auto w0 = static_cast<std::uint64_t>(w);
        if (wide && start < byFoursEnd) {
            chorus1::fourTapStepAvx2(line, static_cast<unsigned>(mask), w0, x, l, r, p01, p23, d01, d23, gains.dry,
                                     gains.main, gains.cross);
            w += kStepLength;
            wd = _mm_add_pd(wd, _mm_set1_pd(kStepLength));
        } else if (start < byFoursEnd) {
#pragma GCC unroll 2
            for (int h = 0; h < kStepLength; h += 4) {
                const std::uint64_t wh = w0 + static_cast<std::uint64_t>(h);
                if constexpr (FourTaps) {
                    const __m128 s0 = fourTapSample(line, mask, maskv, wh, x[h], p01, p23, d01, d23);
                    const __m128 s1 = fourTapSample(line, mask, maskv, wh + 1, x[h + 1], p01, p23, d01, d23);
                    const __m128 s2 = fourTapSample(line, mask, maskv, wh + 2, x[h + 2], p01, p23, d01, d23);
                    const __m128 s3 = fourTapSample(line, mask, maskv, wh + 3, x[h + 3], p01, p23, d01, d23);
                    const __m128 u01 = _mm_unpacklo_ps(s0, s1);   // l0 l1 r0 r1
                    const __m128 u23 = _mm_unpacklo_ps(s2, s3);   // l2 l3 r2 r3
                    mixFour(gains, _mm_movelh_ps(u01, u23), _mm_movehl_ps(u23, u01), x + h, l + h, r + h);
                } else {
                    const __m128 s01 = twoTapPair(line, mask, maskv, wh, x + h, p01, d01);   // l0 r0 l1 r1
                    const __m128 s23 = twoTapPair(line, mask, maskv, wh + 2, x + h + 2, p01, d01);
                    mixFour(gains, _mm_shuffle_ps(s01, s23, _MM_SHUFFLE(2, 0, 2, 0)),
                            _mm_shuffle_ps(s01, s23, _MM_SHUFFLE(3, 1, 3, 1)), x + h, l + h, r + h);
                }
            }
            w += kStepLength;
            wd = _mm_add_pd(wd, _mm_set1_pd(kStepLength));
        } else {
            const int n = std::min(kStepLength, count - start);
            for (int i = 0; i < n; ++i) {
                const std::uint64_t wi = w0 + static_cast<std::uint64_t>(i);
                const float xi = x[i];
                __m128 s;
                if constexpr (FourTaps) s = fourTapSample(line, mask, maskv, wi, xi, p01, p23, d01, d23);
                else s = twoTapSample(line, mask, maskv, wi, xi, p01, d01);
                mixOne(gains, s, xi, l + i, r + i);
            }
            w += n;
            wd = _mm_add_pd(wd, _mm_set1_pd(n));
        }
    }
    w_ = w;
    _mm_storeu_pd(r_, p01);
    _mm_storeu_pd(r_ + 2, p23);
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

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "modules/Chorus1Kernel.h"
#include "modules/VectorUnits.h"

namespace {

// A kernel at 44.1 kHz with its LFO cells held at fixed values (counters never run out).
struct ChorusRig {
    Chorus1Kernel_c kernel;
    int hookCalls[3] = {0, 0, 0};

    explicit ChorusRig(float rate = 44100.0f) {
        kernel.allocate(rate);
        kernel.setSegmentHook(&ChorusRig::onSegment, this);
        for (int i = 0; i < 3; ++i) hold(i, 0.0f);
    }
    void hold(int lfo, float value) {
        kernel.cell(lfo).value = value;
        kernel.cell(lfo).increment = 0.0f;
        kernel.cell(lfo).counter = 1 << 30;
    }
    static void onSegment(void* self, int lfo) { ++static_cast<ChorusRig*>(self)->hookCalls[lfo]; }

    // Runs the input through in blocks of up to 256 samples; returns left and right.
    void run(const std::vector<float>& in, std::vector<float>& left, std::vector<float>& right,
             int block = 256) {
        left.assign(in.size(), 0.0f);
        right.assign(in.size(), 0.0f);
        for (size_t pos = 0; pos < in.size(); pos += block) {
            const int n = static_cast<int>(std::min<size_t>(block, in.size() - pos));
            kernel.process(in.data() + pos, left.data() + pos, right.data() + pos, n);
        }
    }
};

std::vector<float> impulseAt(size_t at, size_t n) {
    std::vector<float> v(n, 0.0f);
    v[at] = 1.0f;
    return v;
}

}  // namespace

TEST(Chorus1Kernel, LineIsThePowerOfTwoAboveTwelveMilliseconds) {
    const struct { float rate; int length; } cases[] = {
        {44100.0f, 1024}, {48000.0f, 1024}, {96000.0f, 2048}, {22050.0f, 512}, {192000.0f, 4096},
        {0.0f, 0}, {-5.0f, 0}};
    for (const auto& c : cases) EXPECT_EQ(Chorus1Kernel_c::lineLengthFor(c.rate), c.length) << c.rate;
    Chorus1Kernel_c k;
    EXPECT_TRUE(k.allocate(96000.0f));
    EXPECT_EQ(k.lineLength(), 2048);
    EXPECT_FALSE(k.allocate(0.0f));
    EXPECT_FALSE(k.hasLine());
    // Without a line nothing is added.
    std::vector<float> in(64, 1.0f), l(64, 0.0f), r(64, 0.0f);
    k.process(in.data(), l.data(), r.data(), 64);
    EXPECT_EQ(l, std::vector<float>(64, 0.0f));
}

TEST(Chorus1Kernel, DryPathPassesTheInputToBothSides) {
    ChorusRig rig;
    rig.kernel.setDelays(88.2, 88.2, 88.2);
    rig.kernel.setGains(0.0f, 0.0f, 1.0f);
    std::vector<float> in(1000), l, r;
    for (size_t i = 0; i < in.size(); ++i) in[i] = std::sin(0.01f * i);
    rig.run(in, l, r, 100);
    EXPECT_EQ(l, in);
    EXPECT_EQ(r, in);
}

// A tap lags its target by one control step: the delay heard is D + 8 samples.
TEST(Chorus1Kernel, TapsSettleOnTheirDelays) {
    ChorusRig rig;
    const double d = 88.2;   // 2 ms
    rig.kernel.setDelays(d, d, d);
    rig.kernel.setGains(1.0f, 0.0f, 0.0f);   // left = tap 1, right = tap 2
    rig.hold(0, 1.0f);                         // m = 0.66666: tap 1 at 1.667 D, tap 2 at 0.333 D
    const size_t at = 4000;
    std::vector<float> l, r;
    rig.run(impulseAt(at, 5000), l, r);
    auto centroid = [&](const std::vector<float>& v) {
        double s = 0.0, w = 0.0;
        for (size_t i = at; i < v.size(); ++i) { s += v[i] * double(i - at); w += v[i]; }
        EXPECT_NEAR(w, 1.0, 1e-5);
        return s / w;
    };
    EXPECT_NEAR(centroid(l), (1.0 + 0.66666) * d + 8.0, 1e-3);
    EXPECT_NEAR(centroid(r), (1.0 - 0.66666) * d + 8.0, 1e-3);
    EXPECT_NEAR(rig.kernel.rate(0), 1.0, 1e-9);
}

TEST(Chorus1Kernel, TapRatesStayWithinAMajorThird) {
    ChorusRig rig;
    rig.kernel.setDelays(264.6, 300.0, 100.0);
    rig.kernel.setFourTaps(true);
    rig.kernel.setGains(0.5f, 0.5f, 0.0f);
    // A very fast LFO: each control step swings the cells between -1 and +1.
    std::vector<float> in(8, 0.1f), l(8), r(8);
    for (int step = 0; step < 20000; ++step) {
        const float v = (step % 2) ? 1.0f : -1.0f;
        for (int i = 0; i < 3; ++i) rig.hold(i, v);
        rig.kernel.process(in.data(), l.data(), r.data(), 8);
        for (int t = 0; t < 4; ++t) {
            ASSERT_GE(rig.kernel.rate(t), 0.7937) << step;
            ASSERT_LE(rig.kernel.rate(t), 1.26) << step;
        }
    }
}

TEST(Chorus1Kernel, StereoZeroGivesTheSameSumOnBothSides) {
    ChorusRig rig;
    rig.kernel.setDelays(88.2, 120.0, 60.0);
    rig.kernel.setFourTaps(true);
    rig.kernel.setGains(0.3f, 0.3f, 0.6f);   // main = cross when the width is 0
    rig.hold(0, 0.4f);
    rig.hold(1, -0.3f);
    rig.hold(2, 0.8f);
    std::vector<float> in(3000), l, r;
    for (size_t i = 0; i < in.size(); ++i) in[i] = std::sin(0.03f * i) * 0.5f;
    rig.run(in, l, r);
    for (size_t i = 0; i < in.size(); ++i) ASSERT_NEAR(l[i], r[i], 1e-6) << i;
}

TEST(Chorus1Kernel, ExtraTapsAndTheirLfosRunOnlyWithFourTaps) {
    ChorusRig rig;
    rig.kernel.setDelays(88.2, 120.0, 60.0);
    rig.kernel.setGains(1.0f, 0.0f, 0.0f);
    for (int i = 0; i < 3; ++i) {
        rig.kernel.cell(i).counter = 4;
        rig.kernel.cell(i).increment = 0.25f;
    }
    std::vector<float> in(64, 0.0f), l, r;
    rig.run(in, l, r);   // 8 control steps
    EXPECT_EQ(rig.kernel.cell(1).counter, 4);
    EXPECT_EQ(rig.kernel.cell(2).counter, 4);
    EXPECT_EQ(rig.kernel.cell(1).value, 0.0f);
    EXPECT_EQ(rig.kernel.readPosition(2), 0.0);
    EXPECT_EQ(rig.hookCalls[0], 5);   // below 1 at the 4th step, and the hook did not refill it
    EXPECT_EQ(rig.hookCalls[1], 0);

    rig.kernel.setFourTaps(true);
    rig.kernel.alignExtraTaps();
    EXPECT_EQ(rig.kernel.readPosition(2), rig.kernel.readPosition(0));
    EXPECT_EQ(rig.kernel.readPosition(3), rig.kernel.readPosition(0));
    rig.run(in, l, r);
    EXPECT_EQ(rig.kernel.cell(1).counter, -4);
    EXPECT_FLOAT_EQ(rig.kernel.cell(2).value, 2.0f);
    EXPECT_EQ(rig.hookCalls[1], 5);
}

TEST(Chorus1Kernel, WriteIndexFoldsBackWithoutAClick) {
    ChorusRig rig;
    rig.kernel.setDelays(88.2, 100.0, 50.0);
    rig.kernel.setFourTaps(true);
    rig.kernel.setGains(0.5f, 0.25f, 0.0f);
    std::vector<float> in(256), l(256), r(256);
    double phase = 0.0;
    std::vector<float> prevL;
    bool folded = false;
    for (int block = 0; block < 4000 && !folded; ++block) {
        for (float& x : in) { x = static_cast<float>(std::sin(phase)); phase += 0.05; }
        std::fill(l.begin(), l.end(), 0.0f);
        std::fill(r.begin(), r.end(), 0.0f);
        const auto wBefore = rig.kernel.writeIndex();
        rig.kernel.process(in.data(), l.data(), r.data(), 256);
        if (rig.kernel.writeIndex() < wBefore) {
            folded = true;
            EXPECT_LT(rig.kernel.writeIndex(), 2 * 1024);
            EXPECT_GE(rig.kernel.writeIndex(), 1024);
            EXPECT_GT(wBefore, 1000000 - 256);
            // The positions moved with the write index: tap 1 still lags it by D + 8.
            const double lag = static_cast<double>(rig.kernel.writeIndex()) - rig.kernel.readPosition(0);
            EXPECT_NEAR(lag, 88.2 + 8.0, 1e-6);
            for (int t = 0; t < 4; ++t) EXPECT_GE(rig.kernel.readPosition(t), 0.0);
        }
    }
    ASSERT_TRUE(folded);
    // The next block continues the delayed sine smoothly (no jump larger than one sine step).
    std::vector<float> l2(256, 0.0f), r2(256, 0.0f);
    for (float& x : in) { x = static_cast<float>(std::sin(phase)); phase += 0.05; }
    rig.kernel.process(in.data(), l2.data(), r2.data(), 256);
    EXPECT_LT(std::fabs(l2[0] - l[255]), 0.06f);
    for (int i = 1; i < 256; ++i) ASSERT_LT(std::fabs(l2[i] - l2[i - 1]), 0.06f) << i;
}

TEST(Chorus1Kernel, DelaysStayInsideTheLineAndBehindTheWriteIndex) {
    ChorusRig rig(48000.0f);   // 1024 samples: the longest tap-3 delay would not fit
    rig.kernel.setDelays(288.0, 288.0 * 2.107, 288.0 * (1.0 - 0.9 * 1.44));
    EXPECT_LE(rig.kernel.delay3() * 1.75 + 16.0, 1024.0);
    EXPECT_EQ(rig.kernel.delay4(), 0.0);
    EXPECT_EQ(rig.kernel.delay(), 288.0);
    // Reallocating for another rate keeps the delays that were asked for.
    rig.kernel.allocate(96000.0f);
    EXPECT_NEAR(rig.kernel.delay3(), 288.0 * 2.107, 1e-9);
}

namespace {

// LFO stand-in for the side-by-side run: triangles between -1.8 and 1.8, slow enough on LFO 1 for the
// taps to follow them past the write index (reading the sample just written and the previous lap),
// fast on LFO 2 (rates at their limits).
void nextRamp(Chorus1Kernel_c::LfoCell& c, int lfo) {
    static constexpr int kSteps[3][2] = {{200, 300}, {5, 4}, {90, 40}};   // down, up
    const bool up = !(c.increment > 0.0f);
    c.counter = kSteps[lfo][up];
    const float target = up ? 1.8f : -1.8f;
    c.increment = (target - c.value) / static_cast<float>(c.counter);
}

// The chorus loop written plainly, one tap and one sample at a time.
struct PlainChorus {
    std::vector<float> line;
    std::int64_t w = 0;
    double r[4] = {0.0, 0.0, 0.0, 0.0}, d[4] = {0.0, 0.0, 0.0, 0.0};
    Chorus1Kernel_c::LfoCell cells[3];

    float tap(double pos) const {
        const double t = pos - 0.49999999 + 6755399441055744.0;
        std::int64_t bits;
        std::memcpy(&bits, &t, sizeof bits);
        const auto i = static_cast<std::int32_t>(bits);
        const float frac = static_cast<float>(pos - static_cast<double>(i));
        const unsigned mask = static_cast<unsigned>(line.size()) - 1;
        const float a = line[static_cast<unsigned>(i) & mask], b = line[static_cast<unsigned>(i + 1) & mask];
        return a + frac * (b - a);
    }
    void advance(int i) {
        cells[i].counter -= 1;
        cells[i].value += cells[i].increment;
        if (cells[i].counter < 1) nextRamp(cells[i], i);
    }
    static double limit(double x) { return std::min(1.26, std::max(0.7937, x)); }
    void process(const Chorus1Kernel_c& k, const float* in, float* left, float* right, int count) {
        const bool four = k.fourTaps();
        const auto length = static_cast<std::int64_t>(line.size());
        for (int n = 0; n < count; ++n) {
            if (n % 8 == 0) {
                advance(0);
                const double m = cells[0].value * 0.66666, wd = static_cast<double>(w);
                d[0] = limit((wd - (1.0 + m) * k.delay() - r[0]) * 0.125);
                d[1] = limit((wd - (1.0 - m) * k.delay() - r[1]) * 0.125);
                if (four) {
                    advance(1);
                    advance(2);
                    d[2] = limit((wd - (1.0 - 0.75 * cells[1].value) * k.delay3() - r[2]) * 0.125);
                    d[3] = limit((wd - (1.0 + 0.75 * cells[2].value) * k.delay4() - r[3]) * 0.125);
                }
            }
            const float x = in[n];
            line[static_cast<size_t>(w % length)] = x;
            ++w;
            float l = tap(r[0]), rr = tap(r[1]);
            if (four) {
                l += tap(r[2]);
                rr += tap(r[3]);
            }
            const float dryPart = x * k.dryGain();
            left[n] += dryPart + rr * k.crossGain() + l * k.mainGain();
            right[n] += dryPart + l * k.crossGain() + rr * k.mainGain();
            for (int t = 0; t < (four ? 4 : 2); ++t) r[t] += d[t];
        }
        if (w > Chorus1Kernel_c::kWrapLimit) {
            const std::int64_t folded = w % length + length;
            const double shift = static_cast<double>(folded - w);
            w = folded;
            r[0] += shift;
            r[1] += shift;
            if (r[2] > 0.0001) {
                r[2] += shift;
                r[3] += shift;
            }
            for (int i = 2; i < 4; ++i)
                if (r[i] < 0.0) r[i] += length * std::ceil(-r[i] / length);
        }
    }
};

}  // namespace

namespace {

// The kernel computes its taps in SSE lanes, four output samples at a time (with four taps and AVX2,
// two samples at a time in 256-bit lanes); over two million samples of fast modulation (both tap
// modes, odd block lengths, taps crossing the end of the line and the write index, two folds of the
// write index, shared and overlapping buffers) it gives exactly the bits of the plain loop.
void matchesThePlainLoop() {
    Chorus1Kernel_c kernel;
    ASSERT_TRUE(kernel.allocate(44100.0f));
    kernel.setSegmentHook(
        [](void* k, int lfo) { nextRamp(static_cast<Chorus1Kernel_c*>(k)->cell(lfo), lfo); }, &kernel);
    kernel.setGains(0.37f, -0.21f, 0.83f);
    PlainChorus plain;
    plain.line.assign(static_cast<size_t>(kernel.lineLength()), 0.0f);
    for (int i = 0; i < 3; ++i) {
        kernel.cell(i).increment = plain.cells[i].increment = 0.05f * static_cast<float>(i + 1);
        kernel.cell(i).counter = plain.cells[i].counter = 1;
    }
    const int blocks[] = {251, 8, 3, 256, 1, 64, 13, 100, 7};
    const double delays[][3] = {
        {300.0, 500.0, 20.0}, {0.5, 2.0, 0.0}, {88.2, 108.5, 50.1}, {570.0, 570.0, 570.0}};
    // Offsets of in, left and right in one buffer of 3 x block + 4 floats.
    struct Layout { int in, left, right; };
    auto layoutFor = [](int block, int b) -> Layout {
        switch (block % 8) {
            case 4: return {0, 0, b};           // in place on the left
            case 5: return {0, b, b};           // one output buffer for both sides
            case 6: return {0, b, b + 1};       // right one sample after left
            case 7: return {0, 2, b + 3};       // left two samples after in
            default: return {0, b, 2 * b};
        }
    };
    std::uint32_t noise = 12345;
    double phase = 0.0;
    int folds[2] = {0, 0};
    long long total = 0;
    for (int block = 0; total < 2100000; ++block) {
        if (block % 300 == 0) {
            const double* dl = delays[(block / 300) % 4];
            kernel.setDelays(dl[0], dl[1], dl[2]);
        }
        const bool four = (block / 101) % 2 == 0;
        if (four != kernel.fourTaps()) {
            kernel.setFourTaps(four);
            kernel.alignExtraTaps();
            plain.r[2] = plain.r[3] = plain.r[0];
        }
        const int b = blocks[block % 9];
        const Layout at = layoutFor(block, b);
        std::vector<float> io(3 * static_cast<size_t>(b) + 4);
        for (float& v : io) {
            noise = noise * 1664525u + 1013904223u;
            v = static_cast<float>(noise >> 8) * (1.0f / 16777216.0f) - 0.5f;
        }
        for (int i = 0; i < b; ++i, phase += 0.0123)
            io[at.in + i] += 0.5f * static_cast<float>(std::sin(phase));
        std::vector<float> ioPlain = io;
        const auto wBefore = kernel.writeIndex();
        kernel.process(io.data() + at.in, io.data() + at.left, io.data() + at.right, b);
        plain.process(kernel, ioPlain.data() + at.in, ioPlain.data() + at.left, ioPlain.data() + at.right, b);
        total += b;
        if (kernel.writeIndex() < wBefore) ++folds[four ? 1 : 0];
        ASSERT_EQ(0, std::memcmp(io.data(), ioPlain.data(), io.size() * sizeof(float))) << "block " << block;
        ASSERT_EQ(kernel.writeIndex(), plain.w) << "block " << block;
        for (int t = 0; t < 4; ++t) {
            ASSERT_EQ(kernel.readPosition(t), plain.r[t]) << "block " << block << " tap " << t;
            ASSERT_EQ(kernel.rate(t), plain.d[t]) << "block " << block << " tap " << t;
        }
    }
    EXPECT_GE(folds[0], 1);   // with two taps
    EXPECT_GE(folds[1], 1);   // with four
}

}  // namespace

TEST(Chorus1Kernel, MatchesThePlainLoopBitForBit) { matchesThePlainLoop(); }

TEST(Chorus1Kernel, MatchesThePlainLoopBitForBitWithoutWideVectors) {
    struct Restore {
        ~Restore() { vectorunits::limitBits(512); }
    } restore;
    vectorunits::limitBits(0);
    matchesThePlainLoop();
}

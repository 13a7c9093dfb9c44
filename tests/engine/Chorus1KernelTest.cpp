#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "modules/Chorus1Kernel.h"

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

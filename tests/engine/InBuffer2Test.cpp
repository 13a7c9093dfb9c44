#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "framework/DenormalPattern.h"
#include "framework/InBuffer2.h"

namespace {

constexpr int kCap = 256;

// A buffer prepared for a block of n samples.
struct Buf {
    explicit Buf(int channels, int n = 16, bool perVoice = true) {
        b.create("FilBuf0", kCap, channels, denormalPattern(), perVoice, false);
        b.prepareBlock(n);
    }
    InBuffer2_c b;
};

std::vector<float> ramp(int n, float scale) {
    std::vector<float> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) v[static_cast<std::size_t>(i)] = scale * static_cast<float>(i + 1);
    return v;
}

bool isPattern(const float* x, int n) {
    for (int i = 0; i < n; ++i) {
        if (x[i] != (i % 2 == 0 ? -1e-7f : 1e-7f)) return false;
    }
    return true;
}

}  // namespace

TEST(DenormalPattern, AlternatesFromMinusAndRepeatsEvery256) {
    const float* p = denormalPattern();
    ASSERT_EQ(p, denormalPattern());  // one shared block
    EXPECT_TRUE(isPattern(p, kDenormalPatternSize));
    std::vector<float> out(600, 5.0f);
    fillDenormalPattern(out.data(), 600);
    EXPECT_TRUE(isPattern(out.data(), 600));
    EXPECT_EQ(out[256], -1e-7f);
    EXPECT_EQ(out[512], -1e-7f);
}

TEST(InBuffer2, CreationFillsWithThePatternAndBadArgumentsLeaveItInvalid) {
    Buf s(2);
    EXPECT_TRUE(s.b.isValid());
    EXPECT_TRUE(s.b.holdsNothing());
    EXPECT_TRUE(isPattern(s.b.channelAt(0), kCap));
    EXPECT_TRUE(isPattern(s.b.channelAt(1), kCap));
    EXPECT_TRUE(s.b.isSilent());

    InBuffer2_c bad[3];
    bad[0].create("x", 0, 1, denormalPattern(), true, false);
    bad[1].create("x", kCap, 7, denormalPattern(), true, false);
    bad[2].create("x", kCap, 1, nullptr, true, false);
    const std::vector<float> x = ramp(8, 1.0f);
    for (InBuffer2_c& b : bad) {
        EXPECT_FALSE(b.isValid());
        float* p = nullptr;
        EXPECT_FALSE(b.openMonoWrite(false, p));
        EXPECT_EQ(p, nullptr);
        EXPECT_FALSE(b.openMonoRead(true, p));
        b.writeMono(x.data(), 8);  // skipped
        EXPECT_TRUE(b.holdsNothing());
    }
}

TEST(InBuffer2, MonoWritesReplaceAndAddToStereoContent) {
    Buf s(2);
    const std::vector<float> a = ramp(16, 1.0f);
    const std::vector<float> c = ramp(16, -2.0f);
    s.b.writeMono(a.data(), 16);
    EXPECT_TRUE(s.b.holdsMonoContent());
    s.b.writeMono(c.data(), 16);  // copies, does not add
    EXPECT_EQ(s.b.channelAt(0)[3], c[3]);

    // Into stereo content: the same signal is added to both channels through aux.
    Buf t(2);
    const std::vector<float> l = ramp(16, 1.0f);
    const std::vector<float> r = ramp(16, 10.0f);
    t.b.writeStereo(l.data(), r.data(), 16);
    ASSERT_TRUE(t.b.holdsStereoContent());
    t.b.writeMono(a.data(), 16);
    t.b.writeMono(a.data(), 16);  // aux is silenced again before its second use
    EXPECT_TRUE(t.b.holdsStereoContent());
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(t.b.channelAt(0)[i], l[i] + 2 * a[i], 1e-5f) << i;
        EXPECT_NEAR(t.b.channelAt(1)[i], r[i] + 2 * a[i], 1e-5f) << i;
    }
}

TEST(InBuffer2, InaudibleAndOversizedWritesAreSkipped) {
    Buf s(1, kCap);
    std::vector<float> quiet(kCap, 9e-6f);
    quiet[100] = -9.9e-6f;
    s.b.writeMono(quiet.data(), kCap);
    EXPECT_TRUE(s.b.holdsNothing());
    EXPECT_EQ(s.b.getState(), InBuffer2_c::kUntouched);
    EXPECT_TRUE(isPattern(s.b.channelAt(0), kCap));

    Buf t(1, 16);
    const std::vector<float> big = ramp(kCap + 8, 1.0f);
    t.b.writeMono(big.data(), 17);  // longer than the block
    EXPECT_TRUE(t.b.holdsNothing());
    t.b.prepareBlock(kCap + 1);  // above the capacity: nothing changes
    EXPECT_EQ(t.b.getBlockLength(), 16);
}

TEST(InBuffer2, MonoReadOfStereoNeedsMixAndGivesTheAverage) {
    Buf s(2);
    const std::vector<float> l = ramp(16, 1.0f);
    const std::vector<float> r = ramp(16, 3.0f);
    s.b.writeStereo(l.data(), r.data(), 16);
    float* p = nullptr;
    EXPECT_FALSE(s.b.openMonoRead(false, p));
    ASSERT_TRUE(s.b.openMonoRead(true, p));
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(p[i], (l[i] + r[i]) * 0.5f);

    // A stereo read of mono content gives channel 0 twice.
    Buf m(2);
    m.b.writeMono(l.data(), 16);
    float* a = nullptr;
    float* b = nullptr;
    ASSERT_TRUE(m.b.openStereoRead(a, b));
    EXPECT_EQ(a, b);
    EXPECT_EQ(a[0], l[0]);
}

TEST(InBuffer2, AddFromWithGainsScalesPerControlStep) {
    Buf src(1);
    Buf dst(1);
    const std::vector<float> x(16, 1.0f);
    src.b.writeMono(x.data(), 16);
    const float gains[2] = {0.5f, 1.0f};
    dst.b.addFrom(&src.b, 16, false, gains);
    ASSERT_TRUE(dst.b.holdsMonoContent());
    for (int i = 0; i < 16; ++i) {
        const float pattern = i % 2 == 0 ? -1e-7f : 1e-7f;
        EXPECT_NEAR(dst.b.channelAt(0)[i], (i < 8 ? 0.5f : 1.0f) + pattern, 1e-6f) << i;
    }
    // copyFrom replaces; with asStereo a mono source fills both channels of a stereo destination.
    Buf st(2);
    st.b.copyFrom(&src.b, 16, true, nullptr);
    ASSERT_TRUE(st.b.holdsStereoContent());
    EXPECT_EQ(st.b.channelAt(0)[5], 1.0f);
    EXPECT_EQ(st.b.channelAt(1)[5], 1.0f);
    // A source that holds nothing changes nothing; a transfer longer than the block is skipped.
    Buf empty(1);
    Buf other(1);
    other.b.addFrom(&empty.b, 16, false, nullptr);
    EXPECT_TRUE(other.b.holdsNothing());
    other.b.addFrom(&src.b, 17, false, nullptr);
    EXPECT_TRUE(other.b.holdsNothing());
}

TEST(InBuffer2, PrepareBlockSilencesWhatTheLastBlockWrote) {
    Buf s(2);
    const std::vector<float> x = ramp(16, 1.0f);
    s.b.writeStereo(x.data(), x.data(), 16);
    float* p = nullptr;
    ASSERT_TRUE(s.b.openMonoRead(true, p));  // dirties aux
    EXPECT_FALSE(s.b.isSilent());
    s.b.prepareBlock(16);
    EXPECT_TRUE(s.b.holdsNothing());
    EXPECT_TRUE(isPattern(s.b.channelAt(0), 16));
    EXPECT_TRUE(isPattern(s.b.channelAt(1), 16));
    // The aux buffer holds the pattern again: a mono write into fresh stereo content adds only the signal.
    s.b.writeStereo(x.data(), x.data(), 16);
    s.b.writeMono(x.data(), 16);
    EXPECT_NEAR(s.b.channelAt(0)[0], 2 * x[0], 1e-6f);
}

TEST(InBuffer2, FormatConversions) {
    const std::vector<float> l = ramp(16, 1.0f);
    const std::vector<float> r = ramp(16, 5.0f);
    // makeMono with mix averages; without mix keeps channel 0; channel 1 returns to silence.
    for (bool mix : {true, false}) {
        Buf s(2);
        s.b.writeStereo(l.data(), r.data(), 16);
        s.b.makeMono(mix);
        EXPECT_TRUE(s.b.holdsMonoContent());
        EXPECT_FLOAT_EQ(s.b.channelAt(0)[2], mix ? (l[2] + r[2]) * 0.5f : l[2]);
        EXPECT_TRUE(isPattern(s.b.channelAt(1), 16));
    }
    // addInto: mono content into both arrays, stereo channel by channel.
    Buf m(2);
    m.b.writeMono(l.data(), 16);
    std::vector<float> outL(16, 1.0f), outR(16, 2.0f);
    m.b.addInto(outL.data(), outR.data(), 16);
    EXPECT_FLOAT_EQ(outL[3], 1.0f + l[3]);
    EXPECT_FLOAT_EQ(outR[3], 2.0f + l[3]);
    // A stereo write on mono content first copies channel 0 to channel 1.
    float* a = nullptr;
    float* b = nullptr;
    ASSERT_TRUE(m.b.openStereoWrite(false, a, b));
    b[0] += 100.0f;
    m.b.closeStereoWrite();
    EXPECT_TRUE(m.b.holdsStereoContent());
    EXPECT_FLOAT_EQ(m.b.channelAt(1)[0], l[0] + 100.0f);
    EXPECT_FLOAT_EQ(m.b.channelAt(0)[0], l[0]);
}

TEST(InBuffer2, SixChannelLayouts) {
    const std::vector<float> l = ramp(16, 1.0f);
    const std::vector<float> r = ramp(16, 2.0f);
    Buf s(6);
    s.b.writeStereo(l.data(), r.data(), 16);
    float* in[6];
    ASSERT_TRUE(s.b.openSixRead(in));
    EXPECT_EQ(in[4], in[0]);
    EXPECT_EQ(in[5], in[1]);
    EXPECT_EQ(in[2], s.b.channelAt(2));

    float* out[6];
    ASSERT_TRUE(s.b.openSixWrite(out));  // stereo: left into channel 4, right into channel 5
    s.b.closeSixWrite();
    EXPECT_TRUE(s.b.holdsSixContent());
    EXPECT_EQ(s.b.channelAt(4)[3], l[3]);
    EXPECT_EQ(s.b.channelAt(5)[3], r[3]);
    float* a = nullptr;
    float* b = nullptr;
    EXPECT_FALSE(s.b.openStereoRead(a, b));  // six-channel content has no stereo view
    // A mono write into six channels reaches all six through aux.
    const std::vector<float> one(16, 1.0f);
    s.b.writeMono(one.data(), 16);
    EXPECT_FLOAT_EQ(s.b.channelAt(4)[3], l[3] + 1.0f);
    EXPECT_NEAR(s.b.channelAt(2)[3], 1.0f, 1e-6f);

    Buf two(2);
    EXPECT_FALSE(two.b.openSixRead(in));  // too few channels
}

TEST(InBuffer2, ExternalBufferWritesIntoBoundMemory) {
    InBuffer2_c out;
    out.createExternal("OutBuf", kCap, 2, denormalPattern());
    EXPECT_TRUE(out.isExternal());
    EXPECT_TRUE(out.isPreparedPerInstrument());
    EXPECT_FALSE(out.isPreparedPerVoice());
    float* l = nullptr;
    float* r = nullptr;
    EXPECT_FALSE(out.openStereoWrite(true, l, r));  // no memory bound yet

    std::vector<float> hostL(512, 0.25f), hostR(512, 0.5f);
    float* host[2] = {hostL.data(), hostR.data()};
    out.setExternalChannels(host);
    out.prepareBlock(256);
    EXPECT_EQ(hostL[0], 0.25f);  // the host's memory is not touched by preparing
    ASSERT_TRUE(out.openStereoWrite(true, l, r));
    EXPECT_EQ(l, hostL.data());
    l[0] += 1.0f;
    out.closeStereoWrite();
    EXPECT_FLOAT_EQ(hostL[0], 1.25f);
    EXPECT_FALSE(out.advance(256));  // prepared per instrument, but external: the position moves
    EXPECT_EQ(out.getPosition(), 256);
    out.rewind();
    EXPECT_EQ(out.getPosition(), 0);

    Buf owned(1);
    float* p = nullptr;
    EXPECT_FALSE(owned.b.openMonoWrite(true, p));  // direct writes are for external buffers only
    EXPECT_FALSE(owned.b.advance(16));
    EXPECT_EQ(owned.b.getPosition(), 0);
    InBuffer2_c loose;
    loose.create("Loose", kCap, 1, denormalPattern(), false, false);
    EXPECT_TRUE(loose.advance(16));
    EXPECT_EQ(loose.getPosition(), 16);
}

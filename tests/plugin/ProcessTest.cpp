// processReplacing as the host sees it: what lands in its buffers and when.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "tests/plugin/ZelkaFixture.h"
#include "tools/host/AudioBuffers.h"

namespace zelka_test {
namespace {

using ProcessTest = ZelkaTest;

// Peak level above which a block counts as sounding; silent blocks hold only the pattern, so
// anything louder comes from a note.
constexpr float kAudible = 1e-4f;  // far above the 1e-7 pattern

// The 0.5 fill marks every frame untouched; each count must return true and leave the whole
// buffer, up to out.frames(), at 0.5.
TEST_F(ProcessTest, NonPositiveFrameCountsWriteNothing) {
    if (!loadOrFail()) return;
    zelka.start(44100.0f, 600);
    AudioBuffers_c& out = zelka.plugin().outputs();
    // INT_MIN is included because negating it or using it as a size overflows.
    for (int frames : {0, -1, -600, INT_MIN}) {
        out.fill(0.5f);
        ASSERT_TRUE(zelka.plugin().processReplacing(frames));
        for (int c = 0; c < 2; ++c) {
            for (int i = 0; i < out.frames(); ++i) ASSERT_EQ(out.channel(c)[i], 0.5f) << frames << " ch " << c << " @" << i;
        }
        EXPECT_TRUE(out.guardsIntact()) << frames;
    }
}

// With no note playing every block is exactly the anti-denormal pattern, and nothing after it is touched.
TEST(ProcessPattern, SilentBlocksAreThePatternInEveryStartState) {
    // Each flag adds one more host call before the first block, so the four setups run from a bare
    // load up to a full resume.
    struct Setup {
        const char* name;
        bool open;
        bool sampleRate;
        bool resume;
    };
    const Setup setups[] = {
        {"before effOpen", false, false, false},
        {"open, no sample rate, no resume", true, false, false},
        {"open with sample rate, not resumed", true, true, false},
        {"open, resumed", true, true, true},
    };
    constexpr int kMaxFrames = 1000;
    for (const Setup& s : setups) {
        ZelkaInstance_c zelka;
        ASSERT_EQ(zelka.load(), LoadStatus::Ok) << zelka.plugin().error();
        if (s.open) zelka.plugin().open();
        if (s.sampleRate) zelka.plugin().setSampleRate(44100.0f);
        // The block size is sent whenever the plug-in is open, whether or not a sample rate was
        // set.
        if (s.open) zelka.plugin().setBlockSize(kMaxFrames);
        if (s.resume) zelka.plugin().resume();
        // The buffers hold kMaxFrames frames for every setup, so the frames past each shorter
        // count can be checked for writes.
        zelka.plugin().prepareAudio(kMaxFrames);
        AudioBuffers_c& out = zelka.plugin().outputs();
        // The counts lie on either side of 256, and 1000 fills the buffer completely.
        for (int frames : {600, 1, 255, 256, 257, 1000}) {
            out.fill(0.5f);
            ASSERT_TRUE(zelka.plugin().processReplacing(frames));
            for (int c = 0; c < 2; ++c) {
                EXPECT_EQ(firstNonPattern(out.channel(c), 0, frames), -1) << s.name << ", " << frames << " frames, ch " << c;
                // Every frame from the count up to kMaxFrames must still be 0.5, so nothing is
                // written past the count the host passed.
                for (int i = frames; i < kMaxFrames; ++i) {
                    ASSERT_EQ(out.channel(c)[i], 0.5f) << s.name << ", " << frames << " frames, ch " << c << " @" << i;
                }
            }
            // The test also checks exact values at two positions of the 600-frame block, so the
            // pattern's placement is tested as well as its shape.
            if (frames == 600) {
                EXPECT_EQ(out.channel(0)[256], -1e-7f) << s.name;
                EXPECT_EQ(out.channel(1)[512], -1e-7f) << s.name;
            }
            EXPECT_TRUE(out.guardsIntact()) << s.name;
        }
    }
}

TEST_F(ProcessTest, NullSecondOutputStopsTheClearing) {
    if (!loadOrFail()) return;
    zelka.start(44100.0f, 256);
    AudioBuffers_c left(1, 256);
    left.fill(0.5f);
    // The null second pointer comes through the raw overload; the left channel must still get the
    // full pattern, and its guards must show no write outside it.
    float* outputs[2] = {left.channel(0), nullptr};
    zelka.plugin().processReplacing(zelka.plugin().inputs().pointers(), outputs, 256);
    EXPECT_EQ(firstNonPattern(left.channel(0), 0, 256), -1);
    EXPECT_TRUE(left.guardsIntact());
}

TEST_F(ProcessTest, NoteStartsAtItsSampleOffset) {
    if (!loadOrFail()) return;
    zelka.start(44100.0f, 256);
    // The arguments are a delta of 100 frames, channel 0, key 60 and velocity 127.
    zelka.plugin().midi().noteOn(100, 0, 60, 127);
    zelka.plugin().sendMidi();
    AudioBuffers_c& out = zelka.plugin().outputs();
    ASSERT_TRUE(zelka.plugin().processReplacing(256));
    for (int c = 0; c < 2; ++c) {
        const int first = firstNonPattern(out.channel(c), 0, 256);
        // A value of -1 is accepted because the note may make no sound yet in its first block. Any
        // change must start at frame 100 or later.
        EXPECT_TRUE(first == -1 || first >= 100) << "ch " << c << " changed at " << first;
    }
    float loudest = 0.0f;
    for (int block = 0; block < 8; ++block) {
        ASSERT_TRUE(zelka.plugin().processReplacing(256));
        loudest = std::fmax(loudest, peak(out.channel(0), 256));
    }
    EXPECT_GT(loudest, kAudible) << "the note made no sound";
}

TEST_F(ProcessTest, NewOutputAddressesAreUsedInTheSameBlock) {
    if (!loadOrFail()) return;
    zelka.start(44100.0f, 256);
    zelka.plugin().midi().noteOn(0, 0, 60, 127);
    zelka.plugin().sendMidi();
    AudioBuffers_c first(2, 256), second(2, 256);
    float** inputs = zelka.plugin().inputs().pointers();
    // The four blocks go to the first buffers, so a held note is sounding before the switch.
    for (int block = 0; block < 4; ++block) zelka.plugin().processReplacing(inputs, first.pointers(), 256);
    const std::vector<float> before(first.channel(0), first.channel(0) + 256);
    ASSERT_GT(peak(before.data(), 256), kAudible) << "the note made no sound";

    zelka.plugin().processReplacing(inputs, second.pointers(), 256);
    EXPECT_GT(peak(second.channel(0), 256), kAudible);
    EXPECT_GT(peak(second.channel(1), 256), kAudible);
    // After the switch the old buffers must hold exactly the last block written to them.
    EXPECT_EQ(std::vector<float>(first.channel(0), first.channel(0) + 256), before) << "old buffers written";
    EXPECT_TRUE(second.guardsIntact());

    zelka.plugin().processReplacing(inputs, first.pointers(), 256);
    EXPECT_NE(std::vector<float>(first.channel(0), first.channel(0) + 256), before) << "switching back failed";
}

// The period (in samples) of the strongest repetition in the signal: the first autocorrelation peak
// that comes close to the best one.
double estimatePeriod(const std::vector<float>& x, int minLag, int maxLag) {
    // This is the number of products summed for each lag. For example, with 8192 samples and
    // maxLag 900, n is 7291, and the highest index read is 7290 + 901 = 8191.
    const int n = static_cast<int>(x.size()) - maxLag - 1;  // lags run to maxLag + 1
    // The size maxLag + 2 makes r[maxLag + 1] exist, because it is the right neighbour in the peak
    // test.
    std::vector<double> r(static_cast<std::size_t>(maxLag) + 2, 0.0);
    double best = 0.0;
    for (int lag = minLag; lag <= maxLag + 1; ++lag) {
        double xy = 0.0, xx = 0.0, yy = 0.0;
        for (int i = 0; i < n; ++i) {
            xy += static_cast<double>(x[i]) * x[i + lag];
            xx += static_cast<double>(x[i]) * x[i];
            yy += static_cast<double>(x[i + lag]) * x[i + lag];
        }
        // This is a normalized correlation between -1 and 1. It is 0 when either stretch is
        // silent.
        r[lag] = (xx > 0.0 && yy > 0.0) ? xy / std::sqrt(xx * yy) : 0.0;
        // Lag maxLag + 1 is left out of best; it is computed only to serve as a neighbour.
        if (lag <= maxLag) best = std::fmax(best, r[lag]);
    }
    for (int lag = minLag + 1; lag <= maxLag; ++lag) {
        // The first local maximum within 90% of the best one is returned. This picks the shortest
        // strong period rather than a multiple of it.
        if (r[lag] >= 0.9 * best && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1]) return lag;
    }
    // A result of 0 means no peak was found; the rate test's ASSERT_GT treats 0 as a failed
    // measurement.
    return 0.0;
}

// Plays A3 (220 Hz) and measures its period in samples. rate 0: no effSetSampleRate at all.
double measuredPeriod(float rate) {
    ZelkaInstance_c zelka;
    EXPECT_EQ(zelka.load(), LoadStatus::Ok) << zelka.plugin().error();
    if (!zelka.plugin().loaded()) return 0.0;
    zelka.start(rate, 512);
    zelka.plugin().midi().noteOn(0, 0, 57, 100);
    zelka.plugin().sendMidi();
    std::vector<float> signal;
    // Only blocks 8 to 23 are kept, 16 × 512 = 8192 samples, which leaves out the note's first
    // 4096 samples.
    for (int block = 0; block < 24; ++block) {
        zelka.plugin().processReplacing(512);
        if (block >= 8) signal.insert(signal.end(), zelka.plugin().outputs().channel(0), zelka.plugin().outputs().channel(0) + 512);
    }
    EXPECT_GT(peak(signal.data(), static_cast<int>(signal.size())), kAudible) << "rate " << rate << ": no sound";
    // At 44100 Hz a 220 Hz note has a period of about 200 samples, and at 22050 Hz about 100; both
    // lie inside lags 20 to 900.
    return estimatePeriod(signal, 20, 900);
}

TEST(ProcessRate, ResumeWithoutSampleRateRunsAt44100) {
    const double unset = measuredPeriod(0.0f);
    const double at44100 = measuredPeriod(44100.0f);
    const double at22050 = measuredPeriod(22050.0f);
    ASSERT_GT(at44100, 0.0);
    EXPECT_NEAR(unset, at44100, at44100 * 0.03);
    // Halving the rate should roughly halve the period, so a ratio below 0.75 shows that the
    // measurement follows the rate.
    EXPECT_LT(at22050, at44100 * 0.75);  // the measurement does see the rate
}

TEST(ProcessInstances, LoadAgainAndRunTwoInstancesSideBySide) {
    for (int round = 0; round < 2; ++round) {
        // The second round loads both instances again after the first round's instances are
        // destroyed.
        ZelkaInstance_c a, b;
        ASSERT_EQ(a.load(), LoadStatus::Ok) << a.plugin().error();
        ASSERT_EQ(b.load(), LoadStatus::Ok) << b.plugin().error();
        a.start(44100.0f, 256);
        b.start(48000.0f, 256);
        a.plugin().midi().noteOn(0, 0, 64, 127);
        a.plugin().sendMidi();
        float loudA = 0.0f, loudB = 0.0f;
        for (int block = 0; block < 8; ++block) {
            a.plugin().processReplacing(256);
            b.plugin().processReplacing(256);
            loudA = std::fmax(loudA, peak(a.plugin().outputs().channel(0), 256));
            loudB = std::fmax(loudB, peak(b.plugin().outputs().channel(0), 256));
        }
        EXPECT_GT(loudA, kAudible) << "round " << round;
        // Only a received the note, so any sound in b would have come from a.
        EXPECT_LT(loudB, kAudible) << "round " << round << ": the other instance's note leaked";
        a.plugin().unload();  // a scanner-style close while the other instance stays alive
        b.plugin().processReplacing(256);
        // After a unloads, b must still produce exactly the pattern.
        EXPECT_EQ(firstNonPattern(b.plugin().outputs().channel(0), 0, 256), -1);
    }
}

}  // namespace
}  // namespace zelka_test

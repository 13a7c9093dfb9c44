/*
 * Tests one voice's control values, buffer routing and timing. Each check renders voice 0 alone
 * through ZelkaRig::renderVoice, which prepares the named buffers first. In the fixture, notes go
 * through handleMidi, so they start immediately instead of waiting for a queued offset. stopAll
 * frees every voice so that the next note takes voice 0 again, and route fills one matrix slot.
 * Control values are read per step, one step per eight samples: step 31 is the last step of a
 * 256-sample render and step 7 the last of 64. Pitch values are in units of 4800 cents, that is 48
 * semitones.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "ZelkaRig.h"
#include "framework/InBuffer2.h"

namespace {

using Z = ZelkaTone_c;
using G = ZelkaGlo_c;
using A = ZelkaAssembly_c;

// A rig whose notes start at once (no host block), so single voice blocks can be inspected.
struct ZelkaVoice : ::testing::Test {
    ZelkaRig rig;
    void play(int note, int velocity = 100) {
        const std::uint8_t on[3] = {0x90, static_cast<std::uint8_t>(note), static_cast<std::uint8_t>(velocity)};
        // Applied immediately, unlike ZelkaRig::noteOn, which queues the event for the next
        // processBlock.
        rig.instrument().handleMidi(on, false);
    }
    void release(int note) {
        const std::uint8_t off[3] = {0x80, static_cast<std::uint8_t>(note), 0};
        rig.instrument().handleMidi(off, false);
    }
    // Every voice free at once, so the next note takes voice 0 again.
    void stopAll() { rig.core.stopInstrumentVoices(0); }
    Z& v0() { return rig.voice(0); }
    // Voice 0's value in control buffer `buffer` at the given step.
    float ctl(int buffer, int step = 0) { return v0().controlValue(buffer, step); }
    InBuffer2_c& buffer(int b) { return rig.zelka->getBuffer(b); }
    std::vector<float> contents(int b, int n) {
        // Channel 0 of a named buffer. n should not exceed the length last prepared by
        // renderVoice.
        const float* x = buffer(b).channelAt(0);
        return std::vector<float>(x, x + n);
    }
    // The amount is scaled by 10000: 5000 means 0.5, and 208 is about 1/48.
    void route(int slot, int source, int amountTimes10000, int destination) {
        rig.setGlobal(G::kModSource + slot, source);
        rig.setGlobal(G::kModAmount + slot, amountTimes10000);
        rig.setGlobal(G::kModDest + slot, destination);
    }
};

}  // namespace

TEST(ZelkaVoiceLevels, OscillatorLevelsFollowOscBalAndTheRingSwitch) {
    // Balance 50 splits the level 0.35 evenly, giving 0.175 each. With the ring switch on, both
    // oscillators run at full level 1.0 into the ring buffers, while the direct and ring levels
    // keep the balance split.
    const struct { int balance, ring; float amp1, amp2, direct, ringLevel; } rows[] = {
        {50, 0, 0.175f, 0.175f, 0.175f, 0.175f},
        {0, 0, 0.35f, 0.0f, 0.35f, 0.0f},
        {100, 0, 0.0f, 0.35f, 0.0f, 0.35f},
        {50, 1, 1.0f, 1.0f, 0.175f, 0.175f},  // both oscillators at full level into the ring buffers
    };
    for (const auto& r : rows) {
        ZelkaRig rig;
        rig.setGlobal(G::kOscBal, r.balance);
        rig.setGlobal(G::kRingModOOL, r.ring);
        const std::uint8_t on[3] = {0x90, 60, 100};
        rig.instrument().handleMidi(on, false);
        // 64 samples give the eight control steps checked below.
        rig.renderVoice(0, 64);
        for (int step = 0; step < 8; ++step) {
            EXPECT_FLOAT_EQ(rig.voice(0).controlValue(Z::kBufOsc1Amp, step), r.amp1) << r.balance << " " << r.ring;
            EXPECT_FLOAT_EQ(rig.voice(0).controlValue(Z::kBufOsc2Amp, step), r.amp2) << r.balance << " " << r.ring;
            EXPECT_FLOAT_EQ(rig.voice(0).controlValue(Z::kBufOsc1Direct, step), r.direct);
            EXPECT_FLOAT_EQ(rig.voice(0).controlValue(Z::kBufRingLevel, step), r.ringLevel);
        }
    }
}

TEST_F(ZelkaVoice, DetuneMovesTheOscillatorsApartByFourCentsPerUnit) {
    rig.setGlobal(G::kDetune, 100);  // 10.0
    play(60);
    rig.renderVoice(0, 256);
    // Pitch units: 1.0 = 4800 cents.
    EXPECT_NEAR(ctl(Z::kBufOsc1Pitch, 31) * 4800.0f, 40.0f, 1e-3f);
    EXPECT_NEAR(ctl(Z::kBufOsc2Pitch, 31) * 4800.0f, -40.0f, 1e-3f);
}

TEST_F(ZelkaVoice, TheFilterEnvelopeDepthPullsTheCutoffToEitherEnd) {
    rig.setValue(A::kGroupFilter, FilterSV3_c::kCutoff, 1000);  // 1 kHz: 1 + log2(1/20)/8 = 0.4598
    // The cutoff is normalized as 1 + log2(f / 20 kHz) / 8. Depth d moves it toward 1, or toward 0
    // when negative, by |d|% of the remaining distance. For example, at depth 50: 0.4598 + 0.5 ×
    // (1 − 0.4598) = 0.7299.
    const struct { int depth; float cutoff; } rows[] = {{0, 0.4598f}, {100, 1.0f}, {-100, 0.0f}, {50, 0.7299f}};
    for (const auto& r : rows) {
        rig.setGlobal(G::kEnvDepth, r.depth);
        play(60);
        // 8 × 256 = 2048 samples.
        for (int i = 0; i < 8; ++i) rig.renderVoice(0, 256);  // the envelope stands at its sustain 1.0
        EXPECT_NEAR(v0().cell(Z::kCellFilterEnv).value, 1.0f, 1e-4f);
        EXPECT_NEAR(ctl(Z::kBufCutoff, 31), r.cutoff, 2e-3f) << r.depth;
        stopAll();
    }
}

TEST_F(ZelkaVoice, NoiseAsFmSourceReachesOnlyTheFilterFmInput) {
    rig.setGlobal(G::kFilterFmSource, G::kFmNoise);
    rig.setGlobal(G::kFilterFmDepth, 50);
    play(60);
    rig.renderVoice(0, 256);
    EXPECT_TRUE(v0().isNoiseFmSource());
    // With noise as the FM source, the noise output goes to kFilBufx instead of kFilBuf0.
    EXPECT_EQ(v0().noiseModule().getOutputChannel(true), &buffer(A::kFilBufx));
    EXPECT_TRUE(v0().filterModule().isFmInputOn());
    const std::vector<float> fm = contents(A::kFilBufx, 256);
    const float p = ZelkaRig::peak(fm);
    // Full-level white noise (-1..1) times the depth 0.5, added to the buffer's anti-denormal pattern.
    EXPECT_LE(p, 0.5f + 1e-6f);
    EXPECT_GT(p, 0.3f);

    // "FilBuf0" holds the oscillators alone: the same as a voice without noise.
    const std::vector<float> withNoise = contents(A::kFilBuf0, 256);
    // A fresh rig with default settings, rendered the same way, as the reference.
    ZelkaRig plain;
    const std::uint8_t on[3] = {0x90, 60, 100};
    plain.instrument().handleMidi(on, false);
    plain.renderVoice(0, 256);
    const float* without = plain.zelka->getBuffer(A::kFilBuf0).channelAt(0);
    for (int i = 0; i < 256; ++i) ASSERT_FLOAT_EQ(withNoise[static_cast<std::size_t>(i)], without[i]) << i;
    EXPECT_FALSE(plain.voice(0).filterModule().isFmInputOn());  // depth 0: FM off
}

TEST_F(ZelkaVoice, AnOscillatorAsFmSourceIsScaledIntoTheFmInput) {
    // With the ring switch on, oscillator 2 writes into kRngBuf1, which is the buffer the FM input
    // reads.
    rig.setGlobal(G::kRingModOOL, 1);
    rig.setGlobal(G::kFilterFmSource, G::kFmOsc2);
    rig.setGlobal(G::kFilterFmDepth, 25);
    play(60);
    rig.renderVoice(0, 256);
    EXPECT_FALSE(v0().isNoiseFmSource());
    const std::vector<float> ring1 = contents(A::kRngBuf1, 256);
    const std::vector<float> fm = contents(A::kFilBufx, 256);
    EXPECT_GT(ZelkaRig::peak(ring1), 0.5f);
    // Depth 25 scales the source by exactly 0.25, sample for sample.
    for (std::size_t i = 0; i < 256; ++i) ASSERT_FLOAT_EQ(fm[i], 0.25f * ring1[i]) << i;
}

TEST_F(ZelkaVoice, RoutesFollowTheSwitchesDuringANote) {
    play(60);
    rig.renderVoice(0, 256);
    // By default oscillator 1 and the noise both write into kFilBuf0.
    EXPECT_EQ(v0().oscillator(0).getOutputChannel(true), &buffer(A::kFilBuf0));
    EXPECT_EQ(v0().noiseModule().getOutputChannel(true), &buffer(A::kFilBuf0));
    rig.setGlobal(G::kRingModOOL, 1);
    rig.setGlobal(G::kFilterFmSource, G::kFmNoise);
    // The switches are changed while the note sounds, and the very next render takes the new
    // routes.
    rig.renderVoice(0, 256);
    EXPECT_EQ(v0().oscillator(0).getOutputChannel(true), &buffer(A::kRngBuf0));
    EXPECT_EQ(v0().oscillator(1).getOutputChannel(true), &buffer(A::kRngBuf1));
    EXPECT_EQ(v0().noiseModule().getOutputChannel(true), &buffer(A::kFilBufx));
    EXPECT_TRUE(v0().isNoiseFmSource());
}

TEST(ZelkaVoiceRing, RingOnlyWithMixZeroSoundsLikeTheTwoOscillators) {
    std::vector<float> result[2];
    for (int ring = 0; ring < 2; ++ring) {
        ZelkaRig rig;
        rig.setGlobal(G::kRingModOOL, ring);
        const std::uint8_t on[3] = {0x90, 57, 100};
        rig.instrument().handleMidi(on, false);
        rig.renderVoice(0, 256);
        // In both runs the signal compared is kFilBuf0, the sum that feeds the filter.
        const float* x = rig.zelka->getBuffer(A::kFilBuf0).channelAt(0);
        result[ring].assign(x, x + 256);
    }
    EXPECT_GT(ZelkaRig::peak(result[0]), 0.1f);
    // The ring modulator's level ramps in over the first control step.
    for (std::size_t i = 8; i < 256; ++i) ASSERT_NEAR(result[1][i], result[0][i], 1e-6f) << i;
}

TEST_F(ZelkaVoice, ThirteenSampleBlocksStretchTheRampsOnceTheExcessPassesAStep) {
    rig.setValue(A::kGroupAmpEnv, EnvADSFR_c::kATime, 1000);  // a long attack ramp
    play(60);
    rig.renderVoice(0, 13);
    // Each 13-sample block adds 3 to the excess: 3, then 6, then 9. While the excess is under 8,
    // the envelope counter drops 2 steps per block.
    EXPECT_EQ(v0().getTimingExcess(), 3);
    const int counter = v0().cell(Z::kCellAmpEnv).counter;
    const float increment = v0().cell(Z::kCellAmpEnv).increment;
    rig.renderVoice(0, 13);
    EXPECT_EQ(v0().getTimingExcess(), 6);
    EXPECT_EQ(v0().cell(Z::kCellAmpEnv).counter, counter - 2);
    // At 9 the excess loses 8, leaving 1. That block advances the counter by only one step.
    rig.renderVoice(0, 13);  // 9 > 8: one step longer, then two steps
    EXPECT_EQ(v0().getTimingExcess(), 1);
    EXPECT_EQ(v0().cell(Z::kCellAmpEnv).counter, counter - 3);
    const float n = static_cast<float>(counter - 2);
    // The ramp spreads what remains over one more step. With n = 100 remaining steps, for example,
    // the increment becomes 100/101 of its value.
    EXPECT_FLOAT_EQ(v0().cell(Z::kCellAmpEnv).increment, increment * n / (n + 1.0f));
}

TEST_F(ZelkaVoice, MatrixSourcesReachTheirDestinations) {
    // "Amp Envelope" -> "Osc 2 Amplitude" -1: silent at the envelope's peak, full at 0.
    route(0, G::kSrcAmpEnvelope, -10000, G::kDstOsc2Amp);
    // "LFO 1" -> "Osc 1 Pitch" 1/48: a vibrato of one semitone.
    route(1, G::kSrcLfo1, 208, G::kDstOsc1Pitch);
    play(60);
    float highest = 0.0f;
    // 2000 renders of 8 samples, one control step each, for 16000 samples in all.
    for (int step = 0; step < 2000; ++step) {
        rig.renderVoice(0, 8);
        const float env = v0().cell(Z::kCellAmpEnv).value;
        const float lfo = v0().cell(Z::kCellLfo1).value;
        // 0.175 is oscillator 2's balance-50 level, scaled by 1 − env because of the amount −1.
        ASSERT_NEAR(ctl(Z::kBufOsc2Amp), 0.175f * (1.0f - env), 1e-6f) << step;
        // 0.0208 × 4800 cents ≈ 100 cents, one semitone at the LFO's peak.
        ASSERT_NEAR(ctl(Z::kBufOsc1Pitch), 0.0208f * lfo, 1e-6f) << step;
        highest = std::fmax(highest, ctl(Z::kBufOsc1Pitch));
    }
    EXPECT_NEAR(v0().cell(Z::kCellAmpEnv).value, 1.0f, 1e-4f);
    // The LFO must come within 90% of its full depth during the 16000 samples.
    EXPECT_GT(highest, 0.0208f * 0.9f);
}

TEST_F(ZelkaVoice, ASlotOnAnotherSlotsDepthRunsFirst) {
    play(60, 127);
    rig.renderVoice(0, 64);
    // The cutoff at the last step of 64 samples with no route, as the reference.
    const float plain = ctl(Z::kBufCutoff, 7);
    stopAll();
    // "Velocity" -> "Filter Cutoff" 0.5 alone: velocity 127 adds 0.5.
    route(0, G::kSrcVelocity, 5000, G::kDstCutoff);
    play(60, 127);
    rig.renderVoice(0, 64);
    // Velocity 127 counts as 1.0, so amount 0.5 adds exactly 0.5.
    EXPECT_NEAR(ctl(Z::kBufCutoff, 7), plain + 0.5f, 1e-5f);
    stopAll();
    // "Constant" -> "Matrix Depth 1" -0.5 takes slot 0's amount to 0.
    route(1, G::kSrcConstant, -5000, G::kDstDepth1);
    play(60, 127);
    rig.renderVoice(0, 64);
    // Slot 1 lowers slot 0's amount from 0.5 to 0. This result holds only if slot 1 is applied
    // before slot 0.
    EXPECT_NEAR(ctl(Z::kBufCutoff, 7), plain, 1e-5f);
}

TEST_F(ZelkaVoice, LfoSpeedModulationReachesTheLfo) {
    route(0, G::kSrcConstant, 5000, G::kDstLfo1Speed);
    play(60);
    for (int i = 0; i < 64; ++i) rig.renderVoice(0, 256);
    // After 16384 samples the constant 0.5 is seen as the LFO's speed offset.
    EXPECT_FLOAT_EQ(v0().lfo(0).getSpeedOffset(), 0.5f);
}

TEST_F(ZelkaVoice, HeldGlideStartsFromTheLastNoteOnlyWhileAKeyIsDown) {
    rig.setValue(A::kGroupGlide, RampGlide_c::kGlideMode, RampGlide_c::kModeHeld);
    play(60);
    release(60);
    play(72);  // no key down: no glide
    const int alone = rig.voiceOf(72);
    ASSERT_GE(alone, 0);
    // The glide value is the start offset in pitch units. With no key down it is 0.
    EXPECT_FLOAT_EQ(rig.voice(alone).cell(Z::kCellGlide).value, 0.0f);
    play(64);  // 72 still down: glides from 72
    const int second = rig.voiceOf(64);
    ASSERT_GE(second, 0);
    // 72 − 64 = 8 semitones, which is 8/48 of a pitch unit.
    EXPECT_FLOAT_EQ(rig.voice(second).cell(Z::kCellGlide).value, 8.0f / 48.0f);
}

TEST_F(ZelkaVoice, MonoLfoFollowsTheInstrumentsSharedPhase) {
    rig.setValue(A::kGroupLfo1, LFO_c::kAttack, 1000);  // 1 s: a free LFO fades in
    play(60);
    // With the 1 s attack, a voice's free LFO starts below half level.
    EXPECT_LT(v0().lfo(0).getEnvelopeLevel(), 0.5f);
    stopAll();
    rig.setGlobal(G::kLfo0Mono, 1);
    // In mono mode the instrument's shared rate for LFO 1 is the LFO's frequency times 0.125. LFO
    // 2 is not mono, so its rate is 0.
    EXPECT_DOUBLE_EQ(rig.instrument().getSyncRate(0), v0().lfo(0).getFrequency(0) * 0.125);
    EXPECT_GT(rig.instrument().getSyncRate(0), 0.0);
    EXPECT_DOUBLE_EQ(rig.instrument().getSyncRate(1), 0.0);
    // The shared phase is set before the next note starts.
    rig.instrument().setSyncPhase(0, 0.25);
    play(60);
    // In mono mode the LFO's envelope is bypassed: it starts at full level.
    EXPECT_EQ(v0().lfo(0).getEnvelopeStage(), LFO_c::kEnvDone);
    EXPECT_FLOAT_EQ(v0().lfo(0).getEnvelopeLevel(), 1.0f);
}

TEST_F(ZelkaVoice, AKilledVoiceEndsWithinFiveMilliseconds) {
    play(60);
    rig.renderVoice(0, 256);
    rig.core.freeVoice(0);
    bool finished = false;
    // 5 ms at 44100 Hz is about 220 samples, so the voice must finish within two 256-sample
    // renders. renderVoice returns true once it has ended.
    for (int i = 0; i < 2 && !finished; ++i) finished = rig.renderVoice(0, 256);  // 5 ms = 220 samples
    EXPECT_TRUE(finished);
}

/*
 * Tests the ring modulator, which crossfades by its mix control from OSC 2 alone to the product of
 * OSC 1 and OSC 2. The result is scaled by level and added into the output. Level and mix are read
 * from control buffers handed over with setControlBuffers, and the module is prepared only when
 * both buffers are set. A note-on without keep-state resets the running level and mix to 0, and
 * they then ramp toward the control values.
 */
#include <gtest/gtest.h>

#include <vector>

#include "framework/DenormalPattern.h"
#include "framework/InBuffer2.h"
#include "framework/ParaSet.h"
#include "modules/RingMod.h"

namespace {

struct RingModule : ::testing::Test {
    ParaSet_c* shared = nullptr;
    RingMod_c ring;
    // Each buffer is filled with one value, so the ramps settle on it.
    float level[32], mix[32];

    void SetUp() override {
        ring.defineParameters(&shared, 2);
        setControls(1.0f, 0.0f);
        ring.setControlBuffers(level, mix);
        ring.setSampleRate(44100.0f);
        ring.noteOn(0, Note_c(60, 100), false, false);
    }
    void setControls(float l, float m) {
        for (int i = 0; i < 32; ++i) level[i] = l, mix[i] = m;
    }
};

}  // namespace

TEST_F(RingModule, DefinitionAndPreparation) {
    EXPECT_EQ(ring.getModuleId(), 1448234289);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->getCount(), 1);
    EXPECT_TRUE(ring.isPrepared());
    // A null mix buffer un-prepares the module, and the render below then leaves the output all
    // zeros.
    ring.setControlBuffers(level, nullptr);
    EXPECT_FALSE(ring.isPrepared());
    std::vector<float> a(16, 1.0f), b(16, 1.0f), out(16, 0.0f);
    ring.render(a.data(), b.data(), out.data(), 16);
    EXPECT_EQ(out, std::vector<float>(16, 0.0f));
}

TEST_F(RingModule, MixCrossfadesFromOsc2ToTheProduct) {
    // The expected values follow level x (b x (1 - mix) + a x b x mix). At mix 0.5 with a = -1,
    // the two halves cancel: 0.25 - 0.25 = 0.
    const struct { float mix, a, b, want; } cases[] = {
        {0.0f, 0.8f, 0.5f, 0.5f},      // OSC 2 alone
        {1.0f, 0.8f, 0.5f, 0.4f},      // the pure product
        {0.5f, 0.0f, 0.5f, 0.25f},     // OSC 1 silent: OSC 2 x level x 0.5
        {0.5f, -1.0f, 0.5f, 0.0f},
        {3.0f, 0.8f, 0.5f, 0.4f},      // the mix is clamped into 0..1
        {-1.0f, 0.8f, 0.5f, 0.5f},
    };
    for (const auto& c : cases) {
        ring.noteOn(0, Note_c(60, 100), false, false);
        setControls(0.5f, c.mix);
        std::vector<float> a(64, c.a), b(64, c.b), out(64, 0.0f);
        ring.render(a.data(), b.data(), out.data(), 64);
        // The last sample is read after the ramps from the fresh note start have settled. The
        // level of 0.5 halves each expected value.
        EXPECT_NEAR(out.back(), c.want * 0.5f, 1e-6) << c.mix << " " << c.a;
    }
}

TEST_F(RingModule, LevelAndMixRampOverEachControlStepAndAdd) {
    setControls(1.0f, 0.0f);
    std::vector<float> a(8, 0.0f), b(8, 1.0f), out(8, 0.5f);
    // With a = 0 and mix 0, each sample adds b x level. The level ramps from 0 to 1 across the 8
    // samples, giving (i + 1) / 8 on top of the 0.5 already in the output.
    ring.render(a.data(), b.data(), out.data(), 8);   // from the note start's level 0
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(out[i], 0.5f + (i + 1) / 8.0f, 1e-6) << i;
    // Keep-state keeps the level; a fresh start begins at 0 again.
    ring.noteOn(0, Note_c(62, 100), true, false);
    // After the render the level has reached 1, and keep-state holds it there.
    EXPECT_FLOAT_EQ(ring.getLevel(), 1.0f);
    ring.noteOn(0, Note_c(62, 100), false, false);
    EXPECT_FLOAT_EQ(ring.getLevel(), 0.0f);
    EXPECT_FLOAT_EQ(ring.getMix(), 0.0f);
}

// "RngBuf0" (OSC 1) and "RngBuf1" (OSC 2) into "FilBuf0".
TEST_F(RingModule, ProcessAddsTheMixIntoItsOutput) {
    InBuffer2_c a, b, out;
    a.create("RngBuf0", 256, 1, denormalPattern(), true, false);
    b.create("RngBuf1", 256, 1, denormalPattern(), true, false);
    out.create("FilBuf0", 256, 1, denormalPattern(), true, false);
    ring.setInput(&a);
    ring.setInputRight(&b);
    ring.setOutput(&out, nullptr);
    setControls(1.0f, 1.0f);
    const std::vector<float> osc1(64, 0.5f), osc2(64, 0.8f);
    a.prepareBlock(64);
    b.prepareBlock(64);
    out.prepareBlock(64);
    a.writeMono(osc1.data(), 64);
    b.writeMono(osc2.data(), 64);
    ring.process(64);
    EXPECT_TRUE(out.holdsMonoContent());
    // With level and mix at 1, the last sample is the product 0.5 x 0.8.
    EXPECT_NEAR(out.channelAt(0)[63], 0.4f, 1e-6);
}

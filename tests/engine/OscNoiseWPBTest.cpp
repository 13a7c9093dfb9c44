#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "framework/Support.h"
#include "modules/OscNoiseWPB.h"
#include "tests/engine/FrequencyAnalysis.h"

namespace {

constexpr float kRate = 44100.0f;

class Noise : public ::testing::Test {
protected:
    void SetUp() override {
        seedRandom(1234);
        OscNoiseWPB_c::refillNoiseTable();
        noise.defineParameters(&shared, 1);
        noise.setSampleRate(kRate);
        noise.setLevelBuffer(level);
        std::fill(std::begin(level), std::end(level), 1.0f);
    }
    void start(int colour, bool keepState = false) {
        noise.setValue(0, OscNoiseWPB_c::kMode, colour);
        noise.noteOn(0, Note_c(60, 100), keepState, false);
    }
    std::vector<float> render(int n) {
        std::vector<float> out(n, 0.0f);
        for (int i = 0; i < n; i += 256) noise.renderInto(out.data() + i, std::min(256, n - i));
        return out;
    }

    ParaSet_c* shared = nullptr;
    OscNoiseWPB_c noise;
    float level[34];
};

}  // namespace

TEST_F(Noise, ParametersAsStoredProgramsExpectThem) {
    EXPECT_EQ(noise.getModuleId(), 1195593265);
    char text[32];
    const char* names[] = {"Version", "OffOn", "Mode"};
    for (int i = 0; i < 3; ++i) {
        noise.getName(0, i, text);
        EXPECT_STREQ(text, names[i]);
    }
    EXPECT_EQ(noise.getParameter(0, 0)->getDefault(), 200);
    EXPECT_EQ(noise.getParameter(0, 1)->getKind(), kParamSwitch);
    EXPECT_EQ(noise.getParameter(0, 1)->getDefault(), 1);
    const char* modes[] = {"White", "Pink ", "Brown"};
    for (int m = 0; m < 3; ++m) {
        noise.setValue(0, OscNoiseWPB_c::kMode, m);
        noise.getDisplay(0, OscNoiseWPB_c::kMode, text, sizeof text);
        EXPECT_STREQ(text, modes[m]);
    }
    EXPECT_EQ(noise.getParameter(0, 2)->getDefault(), 0);
}

TEST_F(Noise, WhiteReadsEightConsecutiveTableEntriesPerStep) {
    start(OscNoiseWPB_c::kWhite);
    const std::vector<float> out = render(512);
    for (int step = 0; step < 64; ++step) {
        bool found = false;
        for (int p = 0; p < 128 && !found; ++p) {
            found = true;
            for (int i = 0; i < 8 && found; ++i) found = out[step * 8 + i] == OscNoiseWPB_c::noiseTableValue(p + i);
        }
        EXPECT_TRUE(found) << "step " << step;
    }
    for (float v : out) {
        EXPECT_GE(v, -1.0f);
        EXPECT_LE(v, 1.0f);
    }
}

TEST_F(Noise, LevelBufferScalesUnlessSwitchedOff) {
    std::fill(std::begin(level), std::end(level), 0.0f);
    start(OscNoiseWPB_c::kWhite);
    std::vector<float> out = render(64);
    for (float v : out) EXPECT_EQ(v, 0.0f);

    noise.setUseLevelBuffer(false);  // the FM source runs at full level whatever the buffer holds
    out = render(64);
    float peak = 0.0f;
    for (float v : out) peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.3f);
}

TEST_F(Noise, FilterStateRestartsAtEveryNote) {
    for (int colour : {OscNoiseWPB_c::kPink, OscNoiseWPB_c::kBrown}) {
        start(colour);
        render(200);
        EXPECT_NE(noise.getState(), 0.0f);
        start(colour, true);  // a keep-state start resets it too
        EXPECT_EQ(noise.getState(), 0.0f);
    }
}

TEST_F(Noise, ColoursAreBoundedAndSlopeDownwards) {
    // White is flat. Pink is a leaky random walk: -6 dB per octave above its very low corner.
    // Brown is a one-pole low-pass (pole 0.9, corner near 740 Hz at 44.1 kHz): flat below, -6 dB
    // per octave well above. Measured between the octave bands around 1.4 kHz and 11 kHz (three
    // octaves: ideally 0, -18 and about -16 dB), with a margin of a few dB for the estimate.
    // Bounds: white is a table value times the level; the leak holds pink and brown near +-0.5 (over
    // millions of samples their peaks stay near 2.1 and 1.6), so an unstable walk fails at once.
    struct Case { int colour; float bound; double minDrop; double maxDrop; };
    const Case cases[] = {{OscNoiseWPB_c::kWhite, 1.0f, -3.0, 3.0},
                          {OscNoiseWPB_c::kPink, 3.0f, 14.0, 22.0},
                          {OscNoiseWPB_c::kBrown, 2.5f, 11.0, 20.0}};
    for (const Case& c : cases) {
        start(c.colour);
        const std::vector<float> out = render(1 << 16);
        float peak = 0.0f;
        for (float v : out) peak = std::max(peak, std::fabs(v));
        EXPECT_LE(peak, c.bound) << c.colour;
        const double drop = spectrum::bandPowerDb(out, kRate, 1000.0, 2000.0) - spectrum::bandPowerDb(out, kRate, 8000.0, 16000.0);
        EXPECT_GT(drop, c.minDrop) << c.colour;
        EXPECT_LT(drop, c.maxDrop) << c.colour;
    }
}

TEST_F(Noise, NotPreparedAtOrBelow22kHzOrWithoutLevelBuffer) {
    noise.setSampleRate(22000.0f);
    EXPECT_FALSE(noise.isPrepared());
    start(OscNoiseWPB_c::kWhite);
    std::vector<float> out(32, 0.5f);
    EXPECT_FALSE(noise.renderInto(out.data(), 32));
    for (float v : out) EXPECT_EQ(v, 0.5f);

    noise.setSampleRate(kRate);
    EXPECT_TRUE(noise.isPrepared());
    noise.setLevelBuffer(nullptr);
    EXPECT_FALSE(noise.isPrepared());
}

/*
 * Tests the simple distortion module: its stored parameter definitions, the Hard and Soft curves
 * and how intensity blends them with the dry signal, the Modula type with and without its
 * modulation buffers, and rendering both in place and into a separate buffer. Before each test the
 * fixture defines the parameters into a shared set, sets 44.1 kHz and starts a note, so render and
 * process act on a sounding voice. The test without the fixture shows that a module whose
 * parameters were never defined leaves its input untouched.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "framework/DenormalPattern.h"
#include "framework/InBuffer2.h"
#include "framework/ParaSet.h"
#include "modules/DistSimp1.h"

namespace {

// Fresh per test, so every case starts from the stored defaults (type 0, intensity 0) unless it
// sets them.
struct DistModule : ::testing::Test {
    ParaSet_c* shared = nullptr;
    DistSimp1_c dist;

    // Parameters are defined first; without them render changes nothing (see
    // NothingWithoutParameters).
    void SetUp() override {
        dist.defineParameters(&shared, 2);
        dist.setSampleRate(44100.0f);
        dist.noteOn(0, Note_c(60, 100), false, false);
    }
    // The curve in place on a copy of the input, as the voice runs it on "FilBuf0".
    std::vector<float> shape(std::vector<float> v) {
        // With the same pointer as input and output render overwrites the samples, while a
        // separate output gets the result added (see SeparateOutputAccumulates…). This helper
        // therefore returns the curve value alone.
        dist.render(v.data(), v.data(), static_cast<int>(v.size()));
        return v;
    }
};

}  // namespace

TEST_F(DistModule, DefinesItsParametersAsStored) {
    // The identifier is checked as the raw stored number.
    EXPECT_EQ(dist.getModuleId(), 1447309361);
    // Each row is the index, the exact name (the trailing space in "Type " included), kind, range,
    // decimals and default.
    const struct { int index; const char* name; int kind, min, max, decimals, def; } rows[] = {
        {0, "Version", kParamNumber, 200, 9900, 2, 200},
        {1, "S0 On/Off", kParamSwitch, 0, 1, 3, 1},
        {2, "Intense", kParamNumber, 0, 100, 2, 0},
        {3, "Type ", kParamEnum, 0, 2, 6, 0},
    };
    for (const auto& r : rows) {
        const Parameter_c* p = dist.getParameter(1, r.index);
        ASSERT_NE(p, nullptr);
        char text[24];
        p->getName(text, sizeof text);
        EXPECT_STREQ(text, r.name);
        EXPECT_EQ(p->getKind(), r.kind) << r.name;
        EXPECT_EQ(p->getMin(), r.min) << r.name;
        EXPECT_EQ(p->getMax(), r.max) << r.name;
        EXPECT_EQ(p->getDecimals(), r.decimals) << r.name;
        EXPECT_EQ(p->getValue(), r.def) << r.name;
    }
    char unit[24];
    dist.getUnit(0, DistSimp1_c::kIntense, unit);
    EXPECT_STREQ(unit, "%");
    // The enumeration text "Modula" selects index 2.
    dist.setString(0, DistSimp1_c::kType, "Modula");
    EXPECT_EQ(dist.getValue(0, DistSimp1_c::kType), 2);
}

// The expected values fit y = x (0.4 k / (|x| + 1.001 − k) + 1 − k) for Hard. For example, k = 1
// and x = 1 give 0.4 / 1.001, and k = 0 gives y = x. Soft at 50 gives 0.625, the mean of the dry
// 0.5 and the full curve's 0.75.
TEST_F(DistModule, CurvesGiveTheirValues) {
    const struct { int type, intensity; float x, y; } cases[] = {
        {DistSimp1_c::kHard, 0, 0.7f, 0.7f},                 // I = 0 passes the signal
        {DistSimp1_c::kHard, 0, -0.3f, -0.3f},
        {DistSimp1_c::kHard, 100, 1.0f, 0.4f / 1.001f},      // towards 0.4 sign(x)
        {DistSimp1_c::kHard, 100, -1.0f, -0.4f / 1.001f},
        {DistSimp1_c::kHard, 100, 0.0f, 0.0f},
        {DistSimp1_c::kSoft, 100, 0.5f, 0.75f},
        {DistSimp1_c::kSoft, 100, 1.0f, 0.5f},
        {DistSimp1_c::kSoft, 100, -1.0f, -0.5f},
        {DistSimp1_c::kSoft, 0, 0.5f, 0.5f},
        {DistSimp1_c::kSoft, 50, 0.5f, 0.625f},              // half dry, half curve
        {DistSimp1_c::kModula, 100, 1.0f, 0.4f / 1.001f},    // no buffers here: the Hard curve
    };
    for (const auto& c : cases) {
        dist.setValue(0, DistSimp1_c::kType, c.type);
        dist.setValue(0, DistSimp1_c::kIntense, c.intensity);
        EXPECT_NEAR(shape({c.x})[0], c.y, 1e-6) << c.type << " " << c.intensity << " " << c.x;
    }
    // Hard at a middle intensity: k = 0.5^0.25.
    dist.setValue(0, DistSimp1_c::kType, DistSimp1_c::kHard);
    dist.setValue(0, DistSimp1_c::kIntense, 50);
    const double k = std::pow(0.5, 0.25);
    // Here k ≈ 0.8409, the denominator is 0.5 + 1.001 − 0.8409 ≈ 0.6601, the bracket is ≈ 0.5096 +
    // 0.1591 ≈ 0.6687, and y ≈ 0.3343.
    EXPECT_NEAR(shape({0.5f})[0], 0.5 * (0.4 * k / (0.5 + 1.001 - k) + (1.0 - k)), 1e-6);
    // The intensity 50 is displayed as the fraction 0.5.
    EXPECT_NEAR(dist.getDisplayValue(0), 0.5f, 1e-6);
}

// Uses the default type with full intensity, where y = 0.4 x / (|x| + 0.001) stays below 0.4 in
// magnitude.
TEST_F(DistModule, HardCurveIsOddMonotonicAndBounded) {
    dist.setValue(0, DistSimp1_c::kIntense, 100);
    std::vector<float> x(201);
    for (int i = 0; i <= 200; ++i) x[i] = (i - 100) * 0.02f;   // -2..2
    const auto y = shape(x);
    for (int i = 1; i <= 200; ++i) EXPECT_GE(y[i], y[i - 1]) << x[i];
    for (int i = 0; i <= 200; ++i) {
        // x[200 − i] is −x[i], so this checks odd symmetry sample by sample.
        EXPECT_NEAR(y[i], -y[200 - i], 1e-7);
        EXPECT_LT(std::fabs(y[i]), 0.4f);
    }
}

TEST_F(DistModule, SeparateOutputAccumulatesAndModulaUsesItsBuffers) {
    // Intensity 0 passes the input, so the separate output reads 0.25 + 0.5 and the input stays as
    // it was.
    dist.setValue(0, DistSimp1_c::kIntense, 0);
    std::vector<float> in(16, 0.5f), out(16, 0.25f);
    dist.render(in.data(), out.data(), 16);
    EXPECT_FLOAT_EQ(out[0], 0.75f);
    EXPECT_FLOAT_EQ(in[0], 0.5f);

    // Modula with its buffers: intensity clamped to 0.99, the level ramps over the step.
    float level[2] = {1.0f, 1.0f}, intensity[2] = {1.0f, 1.0f};
    // Both buffers hold 1.0; the intensity 1.0 is taken as 0.99, so k = 0.99^0.25.
    dist.setModulaBuffers(level, intensity);
    dist.setValue(0, DistSimp1_c::kType, DistSimp1_c::kModula);
    const auto y = shape(std::vector<float>(16, 1.0f));
    const double k = std::pow(0.99, 0.25);
    const double curve = 0.4 * k / (1.0 + 1.001 - k) + (1.0 - k);
    // The level rises over the first 8 samples as curve × (i + 1) / 8 and then holds the full
    // curve.
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(y[i], curve * (i + 1) / 8.0, 1e-6) << i;
    EXPECT_NEAR(y[15], curve, 1e-6);
}

// No defineParameters call, so render leaves all 8 samples at 0.5.
TEST(DistSimp1, NothingWithoutParameters) {
    DistSimp1_c dist;   // never defined
    std::vector<float> v(8, 0.5f);
    dist.render(v.data(), v.data(), 8);
    EXPECT_EQ(v, std::vector<float>(8, 0.5f));
}

// process reads and writes the same buffer named "FilBuf0", so the shaped block replaces the
// filter input. Soft at 100 turns 0.5 into 0.75, and the module is not busy afterwards.
TEST_F(DistModule, ProcessShapesTheFilterInputInPlace) {
    InBuffer2_c filBuf;
    filBuf.create("FilBuf0", 256, 1, denormalPattern(), true, false);
    dist.setInput(&filBuf);
    dist.setOutput(&filBuf, nullptr);
    dist.setValue(0, DistSimp1_c::kType, DistSimp1_c::kSoft);
    dist.setValue(0, DistSimp1_c::kIntense, 100);
    const std::vector<float> in(32, 0.5f);
    filBuf.prepareBlock(32);
    filBuf.writeMono(in.data(), 32);
    dist.process(32);
    for (int i = 0; i < 32; ++i) EXPECT_FLOAT_EQ(filBuf.channelAt(0)[i], 0.75f) << i;
    EXPECT_FALSE(dist.isBusy());
}

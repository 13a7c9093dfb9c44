#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "modules/FilterSV3Kernel.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Drives the kernel with constant controls in blocks of 64 samples, as the voice does.
struct FilterRig {
    FilterSV3Kernel_c kernel;
    float cutoff[32], resonance[32], amplitude[32];

    explicit FilterRig(int type, float u = 0.5f, float res = 0.0f, float rate = 44100.0f) {
        kernel.setSampleRate(rate);
        kernel.setType(type);
        kernel.resetState();
        setControls(u, res, 1.0f);
    }
    void setControls(float u, float res, float amp) {
        std::fill(std::begin(cutoff), std::end(cutoff), u);
        std::fill(std::begin(resonance), std::end(resonance), res);
        std::fill(std::begin(amplitude), std::end(amplitude), amp);
    }
    std::vector<float> run(const std::vector<float>& in, const std::vector<float>* fm = nullptr) {
        std::vector<float> out(in.size(), 0.0f);
        for (size_t pos = 0; pos < in.size(); pos += 64) {
            const int n = static_cast<int>(std::min<size_t>(64, in.size() - pos));
            kernel.process(in.data() + pos, fm ? fm->data() + pos : nullptr, out.data() + pos, n,
                           cutoff, resonance, amplitude);
        }
        return out;
    }
};

std::vector<float> sine(double hz, double amp, int n, double rate = 44100.0) {
    std::vector<float> v(n);
    for (int i = 0; i < n; ++i) v[i] = static_cast<float>(amp * std::sin(2.0 * kPi * hz * i / rate));
    return v;
}

double rms(const std::vector<float>& v, size_t from) {
    double s = 0.0;
    for (size_t i = from; i < v.size(); ++i) s += double(v[i]) * v[i];
    return std::sqrt(s / double(v.size() - from));
}

// Steady-state gain of the filter for a sine (the first half of the run lets it settle).
double gainAt(int type, double hz, float u = 0.5f, float res = 0.0f, double amp = 0.25,
              const std::vector<float>* fm = nullptr) {
    FilterRig rig(type, u, res);
    const int n = 44100 / 2;
    const auto in = sine(hz, amp, n);
    const auto out = rig.run(in, fm);
    return rms(out, n / 2) / rms(in, n / 2);
}

}  // namespace

TEST(FilterSV3Kernel, RateFactorFollowsTheSampleRate) {
    FilterSV3Kernel_c k;
    const struct { float rate, factor; } cases[] = {
        {44100.0f, 0.2f}, {22050.0f, 0.2f}, {96000.0f, 0.091875f}, {441000.0f, 0.02f}, {1e6f, 0.02f}};
    for (const auto& c : cases) {
        k.setSampleRate(c.rate);
        EXPECT_NEAR(k.rateFactor(), c.factor, 1e-6) << c.rate;
    }
}

TEST(FilterSV3Kernel, HalfControlGivesTwoToMinusFiveAt44k) {
    FilterRig rig(FilterSV3Kernel_c::kLP12, 0.5f);
    rig.run(std::vector<float>(8, 0.0f));
    EXPECT_NEAR(rig.kernel.coefficient(), 0.03125f, 1e-8);
    rig.run(std::vector<float>(4096, 0.0f));
    EXPECT_NEAR(rig.kernel.coefficient(), 0.03125f, 1e-8);
}

TEST(FilterSV3Kernel, HalfControlAt96kStartsAtTwoToMinusFiveAndSettlesLower) {
    FilterRig rig(FilterSV3Kernel_c::kLP12, 0.5f, 0.0f, 96000.0f);
    // The first block takes the coefficient directly; the first control step then smooths it.
    rig.run(std::vector<float>(8, 0.0f));
    EXPECT_NEAR(rig.kernel.coefficient(), 0.03125f * (0.091875f + 0.8f), 1e-7);
    rig.run(std::vector<float>(4096, 0.0f));
    EXPECT_NEAR(rig.kernel.coefficient(), 0.03125f * 0.459375f, 1e-7);   // about 0.46 x 2^-5
}

TEST(FilterSV3Kernel, EachTenthOfControlIsAnOctaveOfCoefficient) {
    for (float u : {0.0f, 0.2f, 0.7f, 1.0f}) {
        const float g = FilterSV3Kernel_c::expApprox(10.0f * u - 5.0f) * 0.03125f;
        EXPECT_NEAR(std::log2(g), 10.0 * u - 10.0, 0.03) << u;
    }
}

TEST(FilterSV3Kernel, FullCutoffLowPassPassesLowFrequenciesAtUnity) {
    FilterRig rig(FilterSV3Kernel_c::kLP12, 1.0f);
    const auto out = rig.run(std::vector<float>(2048, 0.5f));
    EXPECT_NEAR(out.back(), 0.5f, 1e-4);
    EXPECT_NEAR(rig.kernel.coefficient(), 1.0f, 0.02f);
    EXPECT_NEAR(gainAt(FilterSV3Kernel_c::kLP12, 100.0, 1.0f), 1.0, 0.01);
}

// With the control at 0.5 (coefficient 2^-5) the corner lies near 430 Hz at 44.1 kHz. Each band is
// either a pass band (the gain within 10 % of the value) or a stop band (the gain below the ceiling).
TEST(FilterSV3Kernel, TypesHaveTheirResponseShapes) {
    struct Band {
        double value;
        bool pass;
    };
    constexpr Band P1{1.0, true}, Stop12{0.02, false}, Stop24{0.0005, false}, Skirt12{0.12, false},
        Skirt24{0.015, false}, Notch{0.08, false};
    const struct {
        int type;
        Band low, mid, high;   // at 40 Hz, 430 Hz, 5 kHz
    } cases[] = {
        {FilterSV3Kernel_c::kLP12, P1, P1, Stop12},
        {FilterSV3Kernel_c::kLP24, P1, P1, Stop24},
        {FilterSV3Kernel_c::kHP12, Stop12, P1, P1},
        {FilterSV3Kernel_c::kHP24, Stop24, P1, P1},
        {FilterSV3Kernel_c::kBP12, Skirt12, P1, Skirt12},
        {FilterSV3Kernel_c::kBP24, Skirt24, P1, Skirt24},
        {FilterSV3Kernel_c::kBR12, P1, Notch, P1},
        {FilterSV3Kernel_c::kBR24, {0.7, true}, {0.01, false}, {0.7, true}},   // plain BR24: no gain
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const double hz[3] = {40.0, 430.0, 5000.0};
        const Band* bands[3] = {&c.low, &c.mid, &c.high};
        for (int i = 0; i < 3; ++i) {
            const double got = gainAt(c.type, hz[i]);
            if (bands[i]->pass) {
                EXPECT_NEAR(got, bands[i]->value, 0.1 * bands[i]->value) << hz[i];
            } else {
                EXPECT_LT(got, bands[i]->value) << hz[i];
            }
        }
    }
}

TEST(FilterSV3Kernel, ResonanceRaisesTheCornerAndTheClampBoundsIt) {
    const double plain = gainAt(FilterSV3Kernel_c::kLP12, 430.0, 0.5f, 0.0f, 0.002);
    const double resonant = gainAt(FilterSV3Kernel_c::kLP12, 430.0, 0.5f, 1.0f, 0.002);
    EXPECT_GT(resonant, 20.0 * plain);   // q = 0.01 at full resonance

    // A loud sine at the corner cannot run away: the low-pass state is clamped to +-1 (LP12).
    FilterRig rig(FilterSV3Kernel_c::kLP12, 0.5f, 1.0f);
    const auto out = rig.run(sine(430.0, 1.0, 22050));
    float peak = 0.0f;
    for (float v : out) peak = std::max(peak, std::fabs(v));
    EXPECT_LE(peak, 1.0f + 1e-6f);
    EXPECT_GT(peak, 0.9f);
    // And the damping takes the clamped resonance: r = 0.9, q = 0.01.
    EXPECT_NEAR(rig.kernel.damping(), 0.01f, 1e-6);
    rig.setControls(0.5f, 5.0f, 1.0f);
    rig.run(std::vector<float>(8, 0.0f));
    EXPECT_NEAR(rig.kernel.damping(), 0.01f, 1e-6);
}

TEST(FilterSV3Kernel, OutputLevelRampsOverEachControlStep) {
    FilterRig rig(FilterSV3Kernel_c::kLP12, 1.0f);
    rig.setControls(1.0f, 0.0f, 0.0f);
    rig.run(std::vector<float>(512, 0.5f));   // settle silently at level 0
    rig.amplitude[0] = 1.0f;
    std::vector<float> in(8, 0.5f), out(8, 0.0f);
    rig.kernel.process(in.data(), nullptr, out.data(), 8, rig.cutoff, rig.resonance, rig.amplitude);
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(out[i], 0.5f * (i + 1) / 8.0f, 1e-4) << i;
    EXPECT_NEAR(rig.kernel.level(), 1.0f, 1e-6);
}

TEST(FilterSV3Kernel, OutputIsAddedToTheBuffer) {
    FilterRig rig(FilterSV3Kernel_c::kLP12, 1.0f);
    std::vector<float> in(64, 0.0f), out(64, 0.25f);
    rig.kernel.process(in.data(), nullptr, out.data(), 64, rig.cutoff, rig.resonance, rig.amplitude);
    for (float v : out) EXPECT_FLOAT_EQ(v, 0.25f);
}

TEST(FilterSV3Kernel, NotchTypesKeepTheirDocumentedGains) {
    // DC through BR24: 0.7 of the input in the plain kernel (no output gain), 0.71 x 2 x 0.7 with FM.
    const std::vector<float> dc(4096, 0.5f), noFm(4096, 0.0f);
    FilterRig plain(FilterSV3Kernel_c::kBR24, 0.5f);
    EXPECT_NEAR(plain.run(dc).back(), 0.35f, 1e-3);
    FilterRig withFm(FilterSV3Kernel_c::kBR24, 0.5f);
    EXPECT_NEAR(withFm.run(dc, &noFm).back(), 0.5f * 0.7f * 1.42f, 1e-3);
    // BR12 returns lp1 + hp1 at unity.
    FilterRig br12(FilterSV3Kernel_c::kBR12, 0.5f);
    EXPECT_NEAR(br12.run(dc).back(), 0.5f, 1e-3);
}

TEST(FilterSV3Kernel, FmInputBendsTheCutoff) {
    const int n = 22050;
    const std::vector<float> up(n, 1.0f), none(n, 0.0f), down(n, -1.0f);
    // With no FM signal the two half-passes act like the plain kernel.
    for (int type : {1, 2, 3, 5}) {
        SCOPED_TRACE(type);
        EXPECT_NEAR(gainAt(type, 200.0, 0.5f, 0.0f, 0.25, &none), gainAt(type, 200.0), 0.05);
        EXPECT_NEAR(gainAt(type, 2000.0, 0.5f, 0.0f, 0.25, &none), gainAt(type, 2000.0), 0.05);
    }
    // A positive FM value raises the coefficient (x 1.819^3), a negative one lowers it.
    const double base = gainAt(FilterSV3Kernel_c::kLP24, 1500.0, 0.5f, 0.0f, 0.25, &none);
    EXPECT_GT(gainAt(FilterSV3Kernel_c::kLP24, 1500.0, 0.5f, 0.0f, 0.25, &up), 10.0 * base);
    EXPECT_LT(gainAt(FilterSV3Kernel_c::kLP24, 200.0, 0.5f, 0.0f, 0.25, &down),
              0.1 * gainAt(FilterSV3Kernel_c::kLP24, 200.0, 0.5f, 0.0f, 0.25, &none));
}

TEST(FilterSV3Kernel, NoteStartResetsStateAndSmoothedFm) {
    FilterRig rig(FilterSV3Kernel_c::kLP12, 0.5f);
    const std::vector<float> fm(256, -1.0f);
    rig.run(std::vector<float>(256, 0.5f), &fm);
    EXPECT_LT(rig.kernel.fmValue(), -0.99f);
    rig.kernel.resetState();
    EXPECT_FLOAT_EQ(rig.kernel.fmValue(), 1.0f);
    EXPECT_FLOAT_EQ(rig.kernel.level(), 0.0f);
    // After the reset the state is empty: silence in gives silence out.
    const auto out = rig.run(std::vector<float>(64, 0.0f));
    for (float v : out) EXPECT_EQ(v, 0.0f);
    // And the coefficient jumps to the new first cutoff instead of gliding.
    rig.kernel.resetState();
    rig.setControls(1.0f, 0.0f, 1.0f);
    rig.run(std::vector<float>(8, 0.0f));
    EXPECT_NEAR(rig.kernel.coefficient(), FilterSV3Kernel_c::expApprox(5.0f) * 0.03125f, 1e-6);
}

TEST(FilterSV3Kernel, TypeAndControlsAreClamped) {
    FilterSV3Kernel_c k;
    k.setType(0);
    EXPECT_EQ(k.type(), 1);
    k.setType(99);
    EXPECT_EQ(k.type(), 8);
    // Out-of-range and NaN controls behave like the nearest bound; the output stays finite.
    FilterRig rig(FilterSV3Kernel_c::kLP24, 5.0f, -3.0f);
    rig.cutoff[3] = std::nanf("");
    const auto out = rig.run(sine(300.0, 0.5, 2048));
    for (float v : out) ASSERT_TRUE(std::isfinite(v));
    EXPECT_GE(rig.kernel.coefficient(), 0.0f);
    EXPECT_LE(rig.kernel.coefficient(), 1.0f);
}

// Voices' filters in one loop (two, or four with AVX) give what they give run one after the other,
// bit for bit: every type, with and without FM, controls that move each step (each voice's
// differently), loud input that drives the clamps, a first block that sets the coefficient, and a
// short last block.
TEST(FilterSV3Kernel, FiltersInOneLoopMatchSeparateRuns) {
    constexpr int kVoices = 4;
    const bool quads = FilterSV3Kernel_c::quadAvailable();
    for (const bool withFm : {false, true}) {
        for (int type = 1; type <= 8; ++type) {
            SCOPED_TRACE(::testing::Message() << "type " << type << (withFm ? " with FM" : ""));
            FilterSV3Kernel_c pairs[kVoices], quad[kVoices], solo[kVoices];
            for (int v = 0; v < kVoices; ++v) {
                for (FilterSV3Kernel_c* k : {&pairs[v], &quad[v], &solo[v]}) {
                    k->setSampleRate(44100.0f);
                    k->setType(type);
                    k->resetState();
                }
            }
            const int n = 1000;
            std::vector<float> in[kVoices], fm[kVoices];
            std::vector<float> byPairs(n, 1e-7f), byQuad(n, 1e-7f), apart(n, 1e-7f);
            for (int v = 0; v < kVoices; ++v) {
                in[v].resize(n);
                fm[v].resize(n);
                for (int i = 0; i < n; ++i) {
                    in[v][i] = static_cast<float>((3.0 - v) * std::sin((0.05 + 0.02 * v) * i) +
                                                  0.3 * std::sin(0.9 * i) - 0.1 * v);
                    fm[v][i] = static_cast<float>((0.2 + 0.3 * v) * std::sin((0.01 + 0.03 * v) * i));
                }
            }
            const auto fmOf = [&](int v, int pos) { return withFm ? fm[v].data() + pos : nullptr; };
            float cut[kVoices][32], res[kVoices][32], amp[kVoices][32];
            for (int pos = 0, block = 0; pos < n; ++block) {
                const int count = std::min(256, n - pos);
                for (int v = 0; v < kVoices; ++v) {
                    for (int s = 0; s < 32; ++s) {
                        const float t = static_cast<float>(block * 32 + s);
                        cut[v][s] = v == 3 ? 0.3f : 0.6f + 0.35f * std::sin(t * (0.07f + 0.01f * v));
                        res[v][s] = v == 1 ? 1.0f : 0.5f + 0.5f * std::sin(t * 0.05f);
                        amp[v][s] = 0.8f + 0.2f * std::cos(t * 0.11f * v);
                    }
                }
                FilterSV3Kernel_c::Controls c[kVoices];
                const FilterSV3Kernel_c::Controls* cp[kVoices];
                FilterSV3Kernel_c* qk[kVoices];
                const float* qin[kVoices];
                for (int v = 0; v < kVoices; ++v) {
                    c[v] = {cut[v], res[v], amp[v]};
                    cp[v] = &c[v];
                    qk[v] = &quad[v];
                    qin[v] = in[v].data() + pos;
                    solo[v].process(in[v].data() + pos, fmOf(v, pos), apart.data() + pos, count, cut[v], res[v], amp[v]);
                }
                for (int v = 0; v < kVoices; v += 2) {
                    FilterSV3Kernel_c::processPair(pairs[v], in[v].data() + pos, fmOf(v, pos), c[v], pairs[v + 1],
                                                   in[v + 1].data() + pos, fmOf(v + 1, pos), c[v + 1],
                                                   byPairs.data() + pos, count);
                }
                const float* qfm[kVoices] = {fmOf(0, pos), fmOf(1, pos), fmOf(2, pos), fmOf(3, pos)};
                EXPECT_EQ(FilterSV3Kernel_c::processQuad(qk, qin, qfm, cp, byQuad.data() + pos, count), quads);
                pos += count;
            }
            for (int i = 0; i < n; ++i) ASSERT_EQ(byPairs[i], apart[i]) << "sample " << i;
            if (quads) {
                for (int i = 0; i < n; ++i) ASSERT_EQ(byQuad[i], apart[i]) << "sample " << i;
                EXPECT_EQ(quad[3].coefficient(), solo[3].coefficient());
                EXPECT_EQ(quad[2].level(), solo[2].level());
            }
            EXPECT_EQ(pairs[1].coefficient(), solo[1].coefficient());
            EXPECT_EQ(pairs[0].level(), solo[0].level());
            EXPECT_EQ(pairs[3].fmValue(), solo[3].fmValue());
            if (quads) {
                EXPECT_EQ(quad[1].fmValue(), solo[1].fmValue());
            }
        }
    }
}

// Parameters in their own units, as LV2 and CLAP hosts see them: every visible parameter is described
// with a stable, unique C-identifier symbol, a group and a range; every value a parameter can hold
// travels through its own units and back to exactly that value; display texts and texts back.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "shell/Zelka.h"
#include "tests/common/VstSynth.h"

namespace {

vst::intptr quietHost(vst::AEffect*, vst::int32 opcode, vst::int32, vst::intptr, void*, float) {
    return opcode == vst::audioMasterVersion ? 2400 : 0;
}

class ParameterInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        vst::AEffect* e = plugin.getAeffect();
        e->dispatcher(e, vst::effOpen, 0, 0, nullptr, 0.0f);
    }
    VstSynth<Zelka_c> plugin{&quietHost};
    Zelka_c& zelka = plugin.synth();
};

bool isIdentifier(const std::string& s) {
    if (s.empty() || (s[0] >= '0' && s[0] <= '9')) return false;
    for (const char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

TEST_F(ParameterInfoTest, EveryVisibleParameterIsDescribedOnceWithAStableSymbol) {
    std::set<std::string> symbols;
    int described = 0;
    for (int index = 0; index < 68; ++index) {
        ParameterInfo_c info;
        if (!zelka.describeParameter(index, info)) {
            EXPECT_EQ(index, Synth::kChangeSignalEntry) << "entry " << index << " is not described";
            continue;
        }
        ++described;
        EXPECT_TRUE(isIdentifier(info.symbol)) << info.symbol;
        EXPECT_TRUE(symbols.insert(info.symbol).second) << "symbol used twice: " << info.symbol;
        EXPECT_FALSE(info.group.empty());
        EXPECT_LE(info.minimum, info.defaultValue);
        EXPECT_LE(info.defaultValue, info.maximum);
        if (info.kind == ParameterInfo_c::kEnumeration) {
            EXPECT_EQ(info.labels.size(), static_cast<std::size_t>(info.maximum - info.minimum + 1)) << info.name;
        }
        if (info.logarithmic) {
            EXPECT_GT(info.minimum, 0.0) << info.name;
        }
    }
    EXPECT_EQ(described, 67);
    // A few that hosts show: the names, groups and units a musician reads.
    ParameterInfo_c cutoff, wave, type;
    ASSERT_TRUE(zelka.describeParameter(11, cutoff));
    EXPECT_EQ(cutoff.symbol, "filter_cutoff");
    EXPECT_EQ(cutoff.group, "filter");
    EXPECT_EQ(cutoff.unit, "Hz");
    EXPECT_TRUE(cutoff.logarithmic);
    EXPECT_EQ(cutoff.minimum, 40.0);
    EXPECT_EQ(cutoff.maximum, 20000.0);
    ASSERT_TRUE(zelka.describeParameter(0, wave));
    EXPECT_EQ(wave.kind, ParameterInfo_c::kEnumeration);
    EXPECT_EQ(wave.labels.front(), "Sine");
    ParameterInfo_c volume;
    ASSERT_TRUE(zelka.describeParameter(48, volume));
    EXPECT_EQ(volume.unit, "dB");
    EXPECT_NEAR(volume.step, 0.2, 1e-12);
    ASSERT_TRUE(zelka.describeParameter(10, type));
    EXPECT_EQ(type.kind, ParameterInfo_c::kEnumeration);
}

// The normalized road is the only road: a value in own units becomes the position that gives exactly
// that value back, for every value of every parameter.
TEST_F(ParameterInfoTest, EveryValueTravelsThroughItsOwnUnitsExactly) {
    for (int index = 0; index < 68; ++index) {
        ParameterInfo_c info;
        if (!zelka.describeParameter(index, info) || !info.automatable) continue;
        const int steps = static_cast<int>(std::lround((info.maximum - info.minimum) / info.step));
        for (int k = 0; k <= steps; ++k) {
            const double plain = info.minimum + k * info.step;
            zelka.setParameterPlain(index, plain);
            ASSERT_NEAR(zelka.getParameterPlain(index), plain, info.step * 1e-3) << info.name << " at " << plain;
            ASSERT_NEAR(zelka.normalizedToPlain(index, zelka.getParameter(index)), plain, info.step * 1e-3) << info.name;
        }
    }
}

TEST_F(ParameterInfoTest, DisplayTextsAndTextsBack) {
    struct Case {
        int index;
        double plain;
        const char* text;
    };
    // Main Volume's own units are the dB it shows.
    const Case cases[] = {{11, 2500, "2500"}, {0, 2, "Sawtooth"}, {10, 1, "LP24"}, {4, 0, "8\""}, {48, -9.2, "-9.2"}};
    for (const Case& c : cases) {
        EXPECT_EQ(zelka.formatParameter(c.index, c.plain), c.text) << c.index;
        double back = -1;
        ASSERT_TRUE(zelka.parseParameter(c.index, c.text, back)) << c.text;
        EXPECT_EQ(back, c.plain) << c.text;
    }
    double plain = 0;
    EXPECT_TRUE(zelka.parseParameter(11, "1200 Hz", plain));
    EXPECT_EQ(plain, 1200.0);
    EXPECT_FALSE(zelka.parseParameter(11, "1200 ms", plain));
    EXPECT_FALSE(zelka.parseParameter(0, "Banjo", plain));
}

}  // namespace

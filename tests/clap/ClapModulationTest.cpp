// Beyond VST 2.4: a host modulates single notes. A parameter modulation or a note expression addressed
// to one note changes that voice alone, summed with the parameter's value; one for every voice changes
// them all; a voice that starts a new note carries nothing over.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "tests/clap/ClapTestHost.h"

namespace {

using clap_test::ClapTestHost_c;
using clap_test::EventList_c;

constexpr clap::Id kCutoff = 11;
constexpr int kLow = 48;   // note 1
constexpr int kHigh = 67;  // note 2

struct Extra {
    // Events added at frame 0 of the first block, after the notes.
    std::vector<clap::EventParamMod> mods;
    std::vector<clap::EventNoteExpression> expressions;
};

// Notes 1 (kLow) and/or 2 (kHigh) held for a while on a fresh instance; the left channel.
std::vector<float> render(bool low, bool high, const Extra& extra = {}, int blocks = 16) {
    ClapTestHost_c host;
    EXPECT_TRUE(host.create());
    EXPECT_TRUE(host.activate(44100.0, 512));
    const auto* presets = host.extension<clap::PluginPresetLoad>(clap::kExtPresetLoad);
    EXPECT_TRUE(presets->fromLocation(host.plugin(), clap::kPresetLocationPlugin, nullptr, "16"));  // a pad
    std::vector<float> all, l, r;
    for (int b = 0; b < blocks; ++b) {
        EventList_c in;
        if (b == 0) {
            if (low) in.add(EventList_c::note(clap::kEventNoteOn, 0, kLow, 0.8, 1));
            if (high) in.add(EventList_c::note(clap::kEventNoteOn, 0, kHigh, 0.8, 2));
            for (const auto& m : extra.mods) in.add(m);
            for (const auto& x : extra.expressions) in.add(x);
        }
        host.process(512, in, l, r);
        all.insert(all.end(), l.begin(), l.end());
    }
    host.destroy();
    return all;
}

double energy(const std::vector<float>& a, const std::vector<float>& b) {
    double e = 0;
    for (std::size_t i = 0; i < a.size(); ++i) e += (static_cast<double>(a[i]) - b[i]) * (static_cast<double>(a[i]) - b[i]);
    return e;
}

double energy(const std::vector<float>& a) { return energy(a, std::vector<float>(a.size(), 0.0f)); }

TEST(ClapModulation, TheParametersThatTakeItSaySo) {
    ClapTestHost_c host;
    ASSERT_TRUE(host.create());
    const auto* params = host.extension<clap::PluginParams>(clap::kExtParams);
    const std::set<clap::Id> modulatable = {11, 12, 32, 33, 48, 61};
    for (std::uint32_t k = 0; k < params->count(host.plugin()); ++k) {
        clap::ParamInfo i{};
        ASSERT_TRUE(params->getInfo(host.plugin(), k, &i));
        const bool says = (i.flags & clap::kParamIsModulatable) != 0;
        EXPECT_EQ(says, modulatable.count(i.id) == 1) << i.name;
        EXPECT_EQ((i.flags & clap::kParamIsModulatablePerNoteId) != 0, says) << i.name;
        EXPECT_EQ(i.flags & clap::kParamIsAutomatablePerNoteId, 0u) << i.name;
    }
    host.destroy();
}

TEST(ClapModulation, ACutoffModulationOfOneNoteChangesThatVoiceOnly) {
    Extra toNote1;
    toNote1.mods.push_back(EventList_c::paramMod(0, kCutoff, -3000.0, 1));
    const std::vector<float> low = render(true, false);
    const std::vector<float> lowModulated = render(true, false, toNote1);
    const std::vector<float> high = render(false, true);
    const std::vector<float> highWithNote1sModulation = render(false, true, toNote1);
    // Note 1 sounds otherwise; note 2 does not hear a modulation of note 1.
    EXPECT_GT(energy(lowModulated, low), 0.01 * energy(low));
    EXPECT_EQ(clap_test::firstDifference(highWithNote1sModulation, high), -1);
    // Both at once: the difference the modulation makes is note 1's difference alone.
    const std::vector<float> both = render(true, true);
    const std::vector<float> bothModulated = render(true, true, toNote1);
    std::vector<float> differenceBoth(both.size()), differenceLow(both.size());
    for (std::size_t i = 0; i < both.size(); ++i) {
        differenceBoth[i] = bothModulated[i] - both[i];
        differenceLow[i] = lowModulated[i] - low[i];
    }
    EXPECT_GT(energy(differenceLow), 0.0);
    EXPECT_LT(energy(differenceBoth, differenceLow), 1e-6 * energy(differenceLow));
}

TEST(ClapModulation, AddressedByKeyAndForEveryVoice) {
    const std::vector<float> both = render(true, true);
    Extra byKey;
    byKey.mods.push_back(EventList_c::paramMod(0, 48, -40.0, -1, kHigh));  // the volume of the high key, -8 dB
    const std::vector<float> highQuieter = render(true, true, byKey);
    EXPECT_GT(energy(highQuieter, both), 0.0);
    EXPECT_LT(energy(highQuieter), energy(both));
    Extra everyVoice;
    everyVoice.mods.push_back(EventList_c::paramMod(0, 48, -40.0));
    const std::vector<float> allQuieter = render(true, true, everyVoice);
    EXPECT_LT(energy(allQuieter), energy(highQuieter));
    // -8 dB on every voice: the whole render scales by that (the chorus and the voices are linear).
    EXPECT_NEAR(energy(allQuieter) / energy(both), std::pow(10.0, -0.8), 0.02);
}

TEST(ClapModulation, NoteExpressionsOfOneVoice) {
    const std::vector<float> both = render(true, true);
    const std::vector<float> low = render(true, false);
    for (const auto& [id, value] : {std::pair<int, double>{clap::kExpressionTuning, 12.0},
                                    {clap::kExpressionVolume, 0.25},
                                    {clap::kExpressionBrightness, 0.0}}) {
        Extra x;
        x.expressions.push_back(EventList_c::expression(0, id, value, 2));
        const std::vector<float> shaped = render(true, true, x);
        EXPECT_GT(energy(shaped, both), 0.0) << "expression " << id;
        const std::vector<float> lowOnly = render(true, false, x);
        EXPECT_EQ(clap_test::firstDifference(lowOnly, low), -1) << "expression " << id << " of note 2 left note 1 alone";
    }
    // Pan is not taken (the voices are mono): nothing changes.
    Extra pan;
    pan.expressions.push_back(EventList_c::expression(0, clap::kExpressionPan, 0.0, 2));
    EXPECT_EQ(clap_test::firstDifference(render(true, true, pan), both), -1);
}

TEST(ClapModulation, ANewNoteOnTheVoiceCarriesNothingOver) {
    // Note 1 with a deep modulation, released and ended; then note 3 on the same voice.
    auto phrase = [](bool modulated) {
        ClapTestHost_c host;
        EXPECT_TRUE(host.create());
        EXPECT_TRUE(host.activate(44100.0, 512));
        std::vector<float> l, r, last;
        EventList_c on;
        on.add(EventList_c::note(clap::kEventNoteOn, 0, kLow, 0.8, 1));
        if (modulated) on.add(EventList_c::paramMod(0, kCutoff, -5000.0, 1));
        host.process(512, on, l, r);
        EventList_c off;
        off.add(EventList_c::note(clap::kEventNoteOff, 0, kLow, 0.0, 1));
        host.process(512, off, l, r);
        for (int b = 0; b < 400; ++b) host.process(512, EventList_c{}, l, r);
        EventList_c again;
        again.add(EventList_c::note(clap::kEventNoteOn, 0, kLow, 0.8, 3));
        for (int b = 0; b < 8; ++b) {
            host.process(512, b == 0 ? again : EventList_c{}, l, r);
            last.insert(last.end(), l.begin(), l.end());
        }
        host.destroy();
        return last;
    };
    const std::vector<float> after = phrase(true);
    const std::vector<float> plain = phrase(false);
    EXPECT_LT(energy(after, plain), 1e-9 * energy(plain));
}

}  // namespace

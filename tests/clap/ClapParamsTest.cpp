// Parameters as a CLAP host sees them: stable ids, ranges in the parameters' own units, flags, texts
// both ways, values through flush while the audio is stopped and while it runs, and the synth's own
// changes (a learned controller, a program chosen by MIDI) coming back as value events inside
// gestures, with a rescan of the values after a program change.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "tests/clap/ClapTestHost.h"

namespace {

using clap_test::ClapTestHost_c;
using clap_test::EventList_c;
using clap_test::OutputList_c;

class ClapParams : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host.create());
        params = host.extension<clap::PluginParams>(clap::kExtParams);
        ASSERT_NE(params, nullptr);
        plugin = host.plugin();
    }
    void TearDown() override {
        host.destroy();
        EXPECT_TRUE(host.strayCalls().empty()) << host.strayCalls().front();
    }
    clap::ParamInfo info(clap::Id id) {
        clap::ParamInfo i{};
        for (std::uint32_t k = 0; k < params->count(plugin); ++k) {
            if (params->getInfo(plugin, k, &i) && i.id == id) return i;
        }
        ADD_FAILURE() << "no parameter " << id;
        return i;
    }
    double value(clap::Id id) {
        double v = -12345.0;
        EXPECT_TRUE(params->getValue(plugin, id, &v));
        return v;
    }
    std::string text(clap::Id id, double v) {
        char buffer[256] = {};
        EXPECT_TRUE(params->valueToText(plugin, id, v, buffer, sizeof buffer)) << id << " " << v;
        return buffer;
    }

    ClapTestHost_c host;
    const clap::PluginParams* params = nullptr;
    const clap::Plugin* plugin = nullptr;
};

TEST_F(ClapParams, SixtySevenParametersWithStableIdsRangesAndFlags) {
    ASSERT_EQ(params->count(plugin), 67u);
    std::set<clap::Id> ids;
    for (std::uint32_t k = 0; k < 67; ++k) {
        clap::ParamInfo i{};
        ASSERT_TRUE(params->getInfo(plugin, k, &i));
        EXPECT_EQ(i.id, k) << "ids are the entries, in order";
        ids.insert(i.id);
        EXPECT_TRUE(std::isfinite(i.minValue) && std::isfinite(i.maxValue));
        EXPECT_LE(i.minValue, i.defaultValue) << i.name;
        EXPECT_LE(i.defaultValue, i.maxValue) << i.name;
        EXPECT_NE(i.name[0], 0);
        EXPECT_NE(i.module[0], 0);
        EXPECT_EQ(i.cookie, nullptr);
        if (i.flags & clap::kParamIsEnum) {
            EXPECT_TRUE(i.flags & clap::kParamIsStepped) << i.name;
        }
        // Either the host automates it, or it is the instrument's (read-only, hidden).
        const bool automatable = (i.flags & clap::kParamIsAutomatable) != 0;
        const bool locked = (i.flags & clap::kParamIsReadonly) != 0;
        EXPECT_NE(automatable, locked) << i.name;
        EXPECT_EQ(locked, (i.flags & clap::kParamIsHidden) != 0) << i.name;
        EXPECT_EQ(i.flags & clap::kParamIsBypass, 0u);
        double v = 0;
        EXPECT_TRUE(params->getValue(plugin, i.id, &v));
        EXPECT_GE(v, i.minValue);
        EXPECT_LE(v, i.maxValue);
    }
    EXPECT_EQ(ids.size(), 67u);
    clap::ParamInfo past{};
    EXPECT_FALSE(params->getInfo(plugin, 67, &past));
    double v = 0;
    EXPECT_FALSE(params->getValue(plugin, 67, &v)) << "the change signal is not a parameter";
    EXPECT_FALSE(params->getValue(plugin, 1000, &v));

    const clap::ParamInfo cutoff = info(11);
    EXPECT_STREQ(cutoff.name, "Filter Cutoff");
    EXPECT_STREQ(cutoff.module, "Filter");
    EXPECT_EQ(cutoff.minValue, 40.0);
    EXPECT_EQ(cutoff.maxValue, 20000.0);
    EXPECT_TRUE(cutoff.flags & clap::kParamIsAutomatable);
    const clap::ParamInfo wave = info(0);
    EXPECT_TRUE(wave.flags & clap::kParamIsEnum);
    const clap::ParamInfo fmSource = info(15);  // locked by the instrument
    EXPECT_TRUE(fmSource.flags & clap::kParamIsReadonly);
    EXPECT_FALSE(fmSource.flags & clap::kParamIsAutomatable);
}

// Every parameter at its ends, its default and a few points between: the text reads back as a value
// with the same text (percentages of a 0..1 depth, "-oo dB" included), and entries of an enumeration
// come back exactly.
TEST_F(ClapParams, TextsRoundTrip) {
    for (std::uint32_t k = 0; k < params->count(plugin); ++k) {
        clap::ParamInfo i{};
        ASSERT_TRUE(params->getInfo(plugin, k, &i));
        const bool stepped = (i.flags & clap::kParamIsStepped) != 0;
        for (const double t : {0.0, 0.1, 0.25, 0.5, 0.77, 1.0, -1.0}) {
            double v = t < 0 ? i.defaultValue : i.minValue + t * (i.maxValue - i.minValue);
            if (stepped) v = std::round(v);
            const std::string shown = text(i.id, v);
            ASSERT_FALSE(shown.empty()) << i.name;
            double back = std::nan("");
            ASSERT_TRUE(params->textToValue(plugin, i.id, shown.c_str(), &back)) << i.name << ": \"" << shown << "\"";
            EXPECT_EQ(text(i.id, back), shown) << i.name << " at " << v;
            // An entry's name names one value (a level in whole dB may stand for several steps).
            if (i.flags & clap::kParamIsEnum) {
                EXPECT_EQ(back, v) << i.name << ": \"" << shown << "\"";
            }
        }
    }
    // Some texts a musician reads, and texts that name nothing.
    EXPECT_EQ(text(11, 2500.0), "2500 Hz");
    EXPECT_EQ(text(0, 2.0), "Sawtooth");
    double v = 0;
    EXPECT_TRUE(params->textToValue(plugin, 11, "1200 Hz", &v));
    EXPECT_EQ(v, 1200.0);
    EXPECT_FALSE(params->textToValue(plugin, 11, "1200 ms", &v));
    EXPECT_FALSE(params->textToValue(plugin, 0, "Banjo", &v));
    EXPECT_FALSE(params->textToValue(plugin, 99, "1", &v));
    char tiny[4] = {'x', 'x', 'x', 'x'};
    EXPECT_TRUE(params->valueToText(plugin, 11, 2500.0, tiny, sizeof tiny));
    EXPECT_EQ(tiny[3], 0) << "cut to the capacity, terminated";
    EXPECT_FALSE(params->valueToText(plugin, 11, std::nan(""), tiny, sizeof tiny));
}

TEST_F(ClapParams, FlushAppliesValuesWhileTheAudioIsStopped) {
    const double lockedBefore = value(15);
    EventList_c in;
    in.add(EventList_c::paramValue(0, 11, 1234.0));
    in.add(EventList_c::paramValue(0, 0, 3.0));
    in.add(EventList_c::paramValue(0, 12, 1e9));           // beyond the range: the maximum
    in.add(EventList_c::paramValue(0, 15, 1.0));           // read-only
    in.add(EventList_c::paramValue(0, 48, 5.0, -1, -1, 7));  // another event space: not ours
    in.add(EventList_c::paramValue(0, 500, 1.0));          // no such parameter
    OutputList_c out;
    const double volume = value(48);
    host.flush(in, out);  // inactive: on the main thread
    EXPECT_EQ(value(11), 1234.0);
    EXPECT_EQ(value(0), 3.0);
    EXPECT_EQ(value(12), info(12).maxValue);
    EXPECT_EQ(value(15), lockedBefore);
    EXPECT_EQ(value(48), volume);
    EXPECT_TRUE(out.ofType(clap::kEventParamValue).empty()) << "the host's own values are not echoed";

    ASSERT_TRUE(host.activate());
    in.clear();
    in.add(EventList_c::paramValue(0, 11, 777.0));
    host.flush(in, out);  // active: on the audio thread
    EXPECT_EQ(value(11), 777.0);
}

TEST_F(ClapParams, ValuesInProcessTakeEffectAtTheirFrame) {
    ASSERT_TRUE(host.activate());
    EventList_c in;
    in.add(EventList_c::note(clap::kEventNoteOn, 0, 48, 1.0));
    std::vector<float> l, r;
    host.process(512, in, l, r);
    // The same block twice from here: once with the volume change at frame 300, once without.
    in.clear();
    in.add(EventList_c::paramValue(300, 48, info(48).minValue));
    std::vector<float> l2, r2;
    host.process(512, in, l2, r2);
    EXPECT_EQ(value(48), info(48).minValue);
    float before = 0, after = 0;
    for (int i = 200; i < 300; ++i) before = std::max(before, std::fabs(l2[i]));
    for (int i = 400; i < 512; ++i) after = std::max(after, std::fabs(l2[i]));
    EXPECT_GT(before, 1e-3f);
    EXPECT_LT(after, before * 0.5f) << "the quieter volume sounds from its frame on";
}

// The synth's own changes reach the host as value events wrapped in gestures.
TEST_F(ClapParams, ALearnedControllerIsReportedInsideAGesture) {
    ASSERT_TRUE(host.activate());
    EventList_c in;
    in.add(EventList_c::midi(0, 0xB0, 80, 100));  // the factory table: CC 80 moves the cutoff
    std::vector<float> l, r;
    const double before = value(11);
    host.process(256, in, l, r);
    host.tick();  // a main-thread call: the synth reports what the host has not seen
    const double after = value(11);
    ASSERT_NE(after, before);
    EXPECT_GE(host.flushRequests, 1) << "asked to flush while not processing";
    OutputList_c out;
    host.flush(EventList_c{}, out);
    const auto begins = out.ofType(clap::kEventParamGestureBegin);
    const auto values = out.ofType(clap::kEventParamValue);
    const auto ends = out.ofType(clap::kEventParamGestureEnd);
    ASSERT_FALSE(values.empty());
    bool found = false;
    for (std::size_t v : values) {
        const auto& e = out.as<clap::EventParamValue>(v);
        if (e.paramId != 11) continue;
        found = true;
        EXPECT_EQ(e.value, after);
        EXPECT_EQ(e.noteId, -1);
        EXPECT_TRUE(e.header.flags & clap::kEventDontRecord) << "the host records the controller itself";
        // Its gesture around it.
        bool begun = false, ended = false;
        for (std::size_t b : begins) begun |= b < v && out.as<clap::EventParamGesture>(b).paramId == 11;
        for (std::size_t b : ends) ended |= b > v && out.as<clap::EventParamGesture>(b).paramId == 11;
        EXPECT_TRUE(begun && ended);
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(begins.size(), ends.size());
    // Nothing is sent twice.
    OutputList_c again;
    host.flush(EventList_c{}, again);
    EXPECT_EQ(again.size(), 0u);
}

TEST_F(ClapParams, AProgramChosenByMidiRescansTheValues) {
    ASSERT_TRUE(host.activate());
    std::vector<float> l, r;
    host.process(256, EventList_c{}, l, r);
    host.rescans.clear();
    EventList_c in;
    in.add(EventList_c::midi(0, 0xC0, 7, 0));
    host.process(256, in, l, r);
    for (int i = 0; i < 5; ++i) host.tick();  // the program change is applied on the idle side
    bool values = false;
    for (std::uint32_t flags : host.rescans) values |= (flags & clap::kParamRescanValues) != 0;
    EXPECT_TRUE(values);
    // The changes come as events too, each inside its gesture, marked as not to be recorded.
    OutputList_c out;
    host.process(256, EventList_c{}, l, r, &out);
    const auto changed = out.ofType(clap::kEventParamValue);
    EXPECT_FALSE(changed.empty());
    for (std::size_t v : changed) {
        const auto& e = out.as<clap::EventParamValue>(v);
        EXPECT_EQ(e.value, value(e.paramId));
        EXPECT_TRUE(e.header.flags & clap::kEventDontRecord);
    }
    EXPECT_EQ(out.ofType(clap::kEventParamGestureBegin).size(), changed.size());
    EXPECT_EQ(out.ofType(clap::kEventParamGestureEnd).size(), changed.size());
}

}  // namespace

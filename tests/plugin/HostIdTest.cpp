// How the plug-in identifies its host, and what that changes in ways a host can see.
#include <gtest/gtest.h>

#include <string>

#include "tests/plugin/ZelkaFixture.h"

namespace zelka_test {
namespace {

// Right after load, the recorder must show product, vendor and vendor version asked exactly once
// each. effOpen asks the product a second time, so its count becomes 2, and asks whether the host
// can do "supplyIdle". Resume must ask the host to send MIDI at least once.
TEST(HostId, IdentityIsAskedAtCreationAndAgainAtOpen) {
    ZelkaInstance_c zelka;
    ASSERT_EQ(zelka.load(), LoadStatus::Ok) << zelka.plugin().error();
    const CallRecorder_c& calls = zelka.host().recorder();
    for (vst::int32 opcode : {vst::audioMasterGetProductString, vst::audioMasterGetVendorString,
                              vst::audioMasterGetVendorVersion}) {
        EXPECT_EQ(calls.count(opcode), 1) << "opcode " << opcode << " at creation";
    }
    zelka.plugin().open();
    EXPECT_EQ(calls.count(vst::audioMasterGetProductString), 2);
    bool askedSupplyIdle = false;
    for (const HostCall_c& call : calls.calls(vst::audioMasterCanDo)) {
        askedSupplyIdle = askedSupplyIdle || std::string(call.text) == "supplyIdle";
    }
    EXPECT_TRUE(askedSupplyIdle);
    zelka.plugin().resume();
    EXPECT_GE(calls.count(vst::audioMasterWantMidi), 1);
}

// Cubase-family hosts and Live keep the configured outputs; every other host gets its pins probed.
TEST(HostId, OutputPinsAreProbedUnlessCubaseOrLive) {
    // Each case pairs the host's product string with whether audioMasterPinConnected should be
    // called.
    struct Case {
        const char* product;
        bool probed;
    };
    // Matching starts at the beginning of the product string ("Ableton Live" is probed) and
    // "Cubas" alone is not enough. An empty product string is probed as well.
    const Case cases[] = {
        {"Cubase SX 3", false}, {"Cubase", false},  {"Cubasis", false},      {"Nuendo 4", false},
        {"Live 8.1.3", false},  {"REAPER", true},   {"Kore 2", true},        {"", true},
        {"zelka-host", true},   {"Ableton Live", true}, {"Cubas", true},
    };
    // Each case uses a fresh instance whose host reports that product. After two 256-frame blocks,
    // a probed host has seen at least 2 pin queries and an exempt one none.
    for (const Case& c : cases) {
        ZelkaInstance_c zelka;
        zelka.host().config().productString = c.product;
        ASSERT_EQ(zelka.load(), LoadStatus::Ok) << zelka.plugin().error();
        zelka.start(44100.0f, 256);
        zelka.plugin().processReplacing(256);
        zelka.plugin().processReplacing(256);
        const int probes = zelka.host().recorder().count(vst::audioMasterPinConnected);
        if (c.probed) {
            EXPECT_GE(probes, 2) << '"' << c.product << '"';
        } else {
            EXPECT_EQ(probes, 0) << '"' << c.product << '"';
        }
    }
}

// Orion and Samplitude: host parameter changes count only after the first rendered block.
TEST(HostId, OrionAndSamplitudeIgnoreParametersBeforeTheFirstBlock) {
    struct Case {
        const char* product;
        bool ignoredAtFirst;
    };
    // Only the first two products delay parameter changes; the other two apply them at once.
    const Case cases[] = {{"Orion Platinum", true}, {"Samplitude Pro X", true}, {"REAPER", false}, {"Cubase", false}};
    constexpr int kCutoff = 11;
    for (const Case& c : cases) {
        ZelkaInstance_c zelka;
        zelka.host().config().productString = c.product;
        ASSERT_EQ(zelka.load(), LoadStatus::Ok) << zelka.plugin().error();
        zelka.start(44100.0f, 256);
        LoadedPlugin_c& plugin = zelka.plugin();
        const float initial = plugin.getParameter(kCutoff);
        // The target is the far end from the start value (0.0 if the start is above 0.5, else
        // 1.0), so an applied change is always visible.
        const float target = initial > 0.5f ? 0.0f : 1.0f;
        plugin.setParameter(kCutoff, target);
        if (c.ignoredAtFirst) {
            EXPECT_EQ(plugin.getParameter(kCutoff), initial) << c.product;
        } else {
            // A tolerance of 0.01 is used because the stored value is stepped and may not equal
            // the target exactly.
            EXPECT_NEAR(plugin.getParameter(kCutoff), target, 0.01f) << c.product;
        }
        plugin.processReplacing(256);
        // After one rendered block, setting the same target again takes effect for every product.
        plugin.setParameter(kCutoff, target);
        EXPECT_NEAR(plugin.getParameter(kCutoff), target, 0.01f) << c.product << " after the first block";
    }
}

}  // namespace
}  // namespace zelka_test

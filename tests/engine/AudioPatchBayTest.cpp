/*
 * Checks how the patch bay points module output channels at buffers. Routes without a set range or
 * switch take effect at once. Conditional routes take effect when a note starts or a set is
 * reapplied, and they follow a switch parameter in another module. The fixture builds two module
 * groups: one holds a single globals module, and the other holds three voice modules that share
 * one set array of four sets. Both groups go to the bay. The tests then drive route, routeAlways,
 * routeModule, applySet and addRoute, and check each module's output buffer and the route counts.
 */
#include <gtest/gtest.h>

#include "engine/ModuleGroup.h"
#include "framework/AudioPatchBay.h"
#include "framework/DenormalPattern.h"
#include "framework/InBuffer2.h"
#include "framework/Part.h"

namespace {

// A module kind with one switch (like "RingMod OOL") in setCount sets.
class SwitchModule_c : public Part_c {
public:
    explicit SwitchModule_c(std::int32_t id) : id_(id) {}
    std::int32_t getModuleId() override { return id_; }
    // Only parameter index 1 gets a definition, as a switch that starts at 0. The conditional
    // routes read it, and every set keeps 0 until setValue changes it.
    void defineParameters(ParaSet_c** shared, int setCount) override {
        if (Parameter_c* p = beginDefinition(shared, setCount, 2, 200)) {
            p[1].defineSwitch("RingMod OOL", 0);
            endDefinition();
        }
    }
    // Returns the buffer the bay last routed to this module, or nullptr while no route has reached
    // it.
    InBuffer2_c* out() { return getOutputChannel(true); }

private:
    std::int32_t id_;
};

struct PatchBayTest : ::testing::Test {
    static constexpr int kSets = 4;
    static constexpr int kVoices = 3;

    PatchBayTest() : globalsGroup(makeModuleId("SYG2"), 0, 0, 1), oscGroup(makeModuleId("GOD2"), 0, 0, kVoices) {
        for (InBuffer2_c* b : {&filBuf, &rngBuf}) b->create("Buf", 256, 1, denormalPattern(), true, false);
        globals.defineParameters(&globalsSet, kSets);
        globalsGroup.add(&globals);
        for (SwitchModule_c& o : osc) {
            o.defineParameters(&oscSet, kSets);
            oscGroup.add(&o);
        }
        groups[0] = &globalsGroup;
        groups[1] = &oscGroup;
        // Only slots 0 and 1 are filled. With a count of 4 the first test can route to group 3, an
        // empty slot, and expect nothing to happen.
        bay.setModuleGroups(groups, 4);
    }
    // A note start in set s, then the patch bay routes the module as the owner would.
    void start(SwitchModule_c& m, int s) {
        // The note starts before routeModule, so the module already serves set s when the bay
        // chooses its routes.
        m.startNote(s, Note_c(60, 100), false);
        bay.routeModule(&m, s);
    }

    InBuffer2_c filBuf, rngBuf;
    ParaSet_c* globalsSet = nullptr;
    ParaSet_c* oscSet = nullptr;
    SwitchModule_c globals{makeModuleId("SYG2")};
    SwitchModule_c osc[kVoices] = {SwitchModule_c(makeModuleId("GOD2")), SwitchModule_c(makeModuleId("GOD2")),
                                   SwitchModule_c(makeModuleId("GOD2"))};
    ModuleGroup_c globalsGroup, oscGroup;
    ModuleGroup_c* groups[4] = {};
    AudioPatchBay_c bay;
};

}  // namespace

TEST_F(PatchBayTest, FixedRouteReachesEveryModuleAtOnce) {
    // A route on group 1 with set range -1, -1 and no switch module reaches all three voices at
    // once and is not counted as conditional.
    EXPECT_EQ(bay.route("Dist", 1, -1, -1, &filBuf, nullptr, nullptr, -1, 0), 1);
    for (SwitchModule_c& o : osc) {
        EXPECT_EQ(o.out(), &filBuf);
        EXPECT_TRUE(o.hasExplicitOutput());
    }
    EXPECT_EQ(bay.getConditionalCount(), 0);
    // Unknown groups and modules change nothing and do not crash.
    bay.route("None", 3, -1, -1, &rngBuf, nullptr, nullptr, -1, 0);
    bay.route("Far", 900, -1, -1, &rngBuf, nullptr, nullptr, -1, 0);
    bay.routeModule(nullptr, 0);
    EXPECT_EQ(osc[0].out(), &filBuf);
}

TEST_F(PatchBayTest, ConditionalRoutesFollowTheSwitchPerSet) {
    // Both routes test parameter 1 of globals: filBuf applies when it reads 0, rngBuf when it
    // reads 1.
    bay.routeAlways("Osc 0", 1, &filBuf, nullptr, &globals, 1, 0);
    bay.routeAlways("Osc 0", 1, &rngBuf, nullptr, &globals, 1, 1);
    EXPECT_EQ(bay.getConditionalCount(), 2);
    EXPECT_EQ(bay.getFixedCount(), 0);
    EXPECT_EQ(osc[0].out(), nullptr);  // nothing applied before a note starts

    globals.setValue(2, 1, 1);  // set 2: "RingMod OOL" On
    start(osc[0], 0);
    start(osc[1], 2);
    // osc[0] serves set 0, whose switch is still 0, so it gets filBuf. osc[1] serves set 2, which
    // was switched on, so it gets rngBuf.
    EXPECT_EQ(osc[0].out(), &filBuf);
    EXPECT_EQ(osc[1].out(), &rngBuf);

    // applySet reaches the modules that currently serve that set, and only those.
    globals.setValue(0, 1, 1);
    // osc[1] serves set 2 and keeps the rngBuf from its note start. osc[2] never started a note,
    // so applying set 0 leaves it unrouted.
    bay.applySet(0);
    EXPECT_EQ(osc[0].out(), &rngBuf);
    EXPECT_EQ(osc[1].out(), &rngBuf);
    EXPECT_EQ(osc[2].out(), nullptr);
}

TEST_F(PatchBayTest, SetRangesAndDuplicates) {
    bay.route("Low", 1, 0, 1, &filBuf, nullptr, nullptr, -1, 0);
    bay.route("High", 1, 2, 3, &rngBuf, nullptr, nullptr, -1, 0);
    start(osc[0], 1);
    start(osc[1], 3);
    EXPECT_EQ(osc[0].out(), &filBuf);
    EXPECT_EQ(osc[1].out(), &rngBuf);

    // addRoute works on a list the caller owns. An identical route is refused and count stays 1,
    // while a route that differs only in the switch value is added.
    PatchRoute_c list[2];
    int count = 0;
    EXPECT_TRUE(bay.addRoute(list, count, "Osc 0", 1, -1, -1, &filBuf, nullptr, &globals, 1, 0));
    EXPECT_FALSE(bay.addRoute(list, count, "Osc 0", 1, -1, -1, &filBuf, nullptr, &globals, 1, 0));
    EXPECT_EQ(count, 1);
    EXPECT_TRUE(bay.addRoute(list, count, "Osc 0", 1, -1, -1, &filBuf, nullptr, &globals, 1, 1));
    EXPECT_EQ(count, 2);
}

TEST_F(PatchBayTest, FullListIgnoresFurtherRoutes) {
    // Each route gets its own one-set range, which makes every one conditional, so the conditional
    // list fills to kMaxRoutes.
    for (int i = 0; i < AudioPatchBay_c::kMaxRoutes; ++i) bay.route("R", 1, i, i, &filBuf, nullptr, nullptr, -1, 0);
    EXPECT_EQ(bay.getConditionalCount(), AudioPatchBay_c::kMaxRoutes);
    // Once the list is full, a further route is dropped and the call returns kMaxRoutes. The last
    // stored entry is still one of the "R" routes.
    EXPECT_EQ(bay.route("Extra", 1, 800, 800, &rngBuf, nullptr, nullptr, -1, 0), AudioPatchBay_c::kMaxRoutes);
    EXPECT_STREQ(bay.getConditionalRoute(AudioPatchBay_c::kMaxRoutes - 1)->name, "R");
    EXPECT_EQ(bay.getConditionalRoute(AudioPatchBay_c::kMaxRoutes), nullptr);
}

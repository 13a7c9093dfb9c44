// The LV2 build's run() allocates nothing: notes, controllers (learned ones move parameters on the
// audio thread), pitch bend, a program change, tempo, port changes of every kind and the event output,
// block after block.
//
// Counted by tests/common/AllocationCounter, armed on the test's thread only around the plug-in's
// run(), so the host's own work and the plug-in's other threads (its idle timer) are not counted.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <string>

#include "tests/common/AllocationCounter.h"
#include "tests/lv2/Lv2TestHost.h"

namespace {

void arm() { alloccount::arm(); }
void disarm() { alloccount::disarm(); }

TEST(Lv2Alloc, TheCounterSeesAllocationsOnlyWhileArmed) {
    void* (*volatile allocate)(std::size_t) = &malloc;
    alloccount::reset();
    arm();
    void* p = allocate(40);
    disarm();
    free(p);
    void* q = allocate(8);
    free(q);
    EXPECT_EQ(alloccount::allocations(), 1);
    EXPECT_EQ(alloccount::sizes(), " 40");
}

TEST(Lv2Alloc, RunAllocatesNothing) {
    lv2test::Instance_c instance;
    ASSERT_TRUE(instance.ok());
    instance.activate();
    // A first pass unarmed: what any first use sets up once is not the audio path's business.
    for (int i = 0; i < 8; ++i) {
        instance.addMidi(0, {0x90, static_cast<std::uint8_t>(48 + i), 100});
        instance.run(256);
    }
    alloccount::reset();
    instance.beforeRun = &arm;
    instance.afterRun = &disarm;
    for (int block = 0; block < 400; ++block) {
        const auto step = static_cast<std::uint8_t>(block % 100);
        instance.addPosition(0, 100.0f + static_cast<float>(block % 50), block % 2 == 0 ? 1.0f : 0.0f);
        instance.addMidi(3, {0x90, static_cast<std::uint8_t>(40 + block % 40), 90});
        instance.addMidi(100, {0x80, static_cast<std::uint8_t>(40 + (block + 20) % 40), 0});
        instance.addMidi(120, {0xB0, 80, step});  // a factory controller: the cutoff
        instance.addMidi(130, {0xB0, 1, step});   // the modulation wheel
        instance.addMidi(140, {0xE0, 0, step});   // pitch bend
        if (block == 200) instance.addMidi(150, {0xC0, 8});  // a program change (applied off the audio thread)
        instance.control("filter_cutoff") = 100.0f + 50.0f * static_cast<float>(block % 200);
        instance.control("osc_1_wave_1") = static_cast<float>(block % 30);
        instance.control("lfo_1_sync") = static_cast<float>(block % 2);
        instance.control("amp_env_attack") = 0.01f * static_cast<float>(block % 7);
        instance.run(256);
    }
    instance.beforeRun = nullptr;
    instance.afterRun = nullptr;
    EXPECT_EQ(alloccount::allocations(), 0) << "sizes:" << alloccount::sizes();
}

}  // namespace

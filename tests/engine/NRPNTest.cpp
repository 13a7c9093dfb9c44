/*
 * Tests `NRPN_c`, which joins controllers 99 and 98 (number high and low bytes) with data entry 6
 * (coarse) and 38 (fine) into one 14-bit number and value, kept separately per channel and subject
 * to a time limit, plus the `presetStep` mapping of four numbers to preset steps. `decode`
 * rewrites controller and value in place and returns true only when it reports a data entry for a
 * selected number. Otherwise the test expects both to be left as they came.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "midi/NRPN.h"

namespace {

// One controller message with its timestamp in milliseconds.
struct Step {
    int controller;
    int value;
    std::uint32_t time;
};

// Feeds number bytes and returns the result of the last message.
bool feed(NRPN_c& nrpn, int channel, std::initializer_list<Step> steps, int& controller, int& value) {
    bool reported = false;
    for (const Step& s : steps) {
        controller = s.controller;
        value = s.value;
        reported = nrpn.decode(channel, controller, value, s.time);
    }
    return reported;
}

}  // namespace

TEST(NRPN, CoarseAndFineDataEntryReportTheSelectedNumber) {
    NRPN_c nrpn;
    int c = 0, v = 0;
    // High byte 8 and low byte 1 give 8 * 128 + 1 = 1025; coarse entry 64 is reported as the
    // value.
    EXPECT_TRUE(feed(nrpn, 0, {{99, 8, 100}, {98, 1, 110}, {6, 64, 120}}, c, v));
    EXPECT_EQ(c, 1025);
    EXPECT_EQ(v, 64);
    c = 38, v = 2;
    // A fine entry keeps the earlier coarse value as the high 7 bits: 64 * 128 + 2 = 8194.
    ASSERT_TRUE(nrpn.decode(0, c, v, 130));
    EXPECT_EQ(c, 1025);
    EXPECT_EQ(v, 2 + 64 * 128);
    // After a data entry the selection has no time limit.
    c = 6, v = 1;
    // 5 s after the number bytes, yet still accepted; coarse 1 with fine 2 then gives 1 * 128 + 2
    // = 130.
    ASSERT_TRUE(nrpn.decode(0, c, v, 5200));
    c = 38, v = 2;
    ASSERT_TRUE(nrpn.decode(0, c, v, 5300));
    EXPECT_EQ(c, 1025);
    EXPECT_EQ(v, 130);
}

TEST(NRPN, PlainControllersPassUnchanged) {
    struct Case {
        const char* name;
        std::initializer_list<Step> steps;
        int channel;
    };
    // The second case fails at exactly 1000 ms after the low number byte, so the window is shorter
    // than 1 s. Valid channels are 0 to 15, and a selection needs both number bytes.
    const Case cases[] = {
        {"data entry 1.2 s after the number", {{99, 8, 1000}, {98, 1, 1000}, {6, 64, 2200}}, 0},
        {"data entry exactly 1 s after the last number byte", {{99, 8, 0}, {98, 1, 500}, {6, 64, 1500}}, 0},
        {"only the high number byte", {{99, 8, 0}, {6, 64, 10}}, 0},
        {"only the low number byte", {{98, 1, 0}, {38, 5, 10}}, 0},
        {"the number bytes themselves", {{99, 8, 0}, {98, 1, 0}}, 0},
        {"another controller inside the selection", {{99, 8, 0}, {98, 1, 0}, {7, 100, 10}}, 0},
        {"a channel out of range", {{99, 8, 0}, {98, 1, 0}, {6, 64, 10}}, 16},
        {"a negative channel", {{99, 8, 0}, {98, 1, 0}, {6, 64, 10}}, -1},
    };
    for (const Case& k : cases) {
        NRPN_c nrpn;
        int c = 0, v = 0;
        EXPECT_FALSE(feed(nrpn, k.channel, k.steps, c, v)) << k.name;
        // On a false result the outputs must equal the last message fed.
        const Step& last = *(k.steps.end() - 1);
        EXPECT_EQ(c, last.controller) << k.name;
        EXPECT_EQ(v, last.value) << k.name;
    }
}

TEST(NRPN, ChannelsKeepTheirOwnSelectionAndTheClockMayWrap) {
    NRPN_c nrpn;
    int c = 0, v = 0;
    feed(nrpn, 0, {{99, 8, 0}, {98, 1, 0}}, c, v);
    c = 6, v = 64;
    EXPECT_FALSE(nrpn.decode(1, c, v, 10));  // channel 2 has selected nothing
    // Channel 1 selects 8 * 128 + 3 = 1027 while channel 0 keeps 1025.
    feed(nrpn, 1, {{99, 8, 20}, {98, 3, 20}}, c, v);
    c = 6, v = 64;
    ASSERT_TRUE(nrpn.decode(0, c, v, 30));
    EXPECT_EQ(c, 1025);
    c = 6, v = 64;
    ASSERT_TRUE(nrpn.decode(1, c, v, 30));
    EXPECT_EQ(c, 1027);

    // 256 ms below the 32-bit limit; adding 400 wraps the clock to a small number, and the test
    // expects that to count as 400 ms.
    const std::uint32_t nearWrap = 0xFFFFFF00u;
    feed(nrpn, 2, {{99, 127, nearWrap}, {98, 127, nearWrap}}, c, v);
    c = 6, v = 200;
    ASSERT_TRUE(nrpn.decode(2, c, v, nearWrap + 400));  // 400 ms later, across the wrap
    // 127 * 128 + 127 = 16383, the largest 14-bit number, and coarse 200 comes back as 127.
    EXPECT_EQ(c, 16383);
    EXPECT_EQ(v, 127);  // values are clamped
}

TEST(NRPN, PresetSteppingNumbers) {
    struct Case {
        int number, value;
        bool steps;
        std::uint8_t code;
        int delta;
    };
    const Case cases[] = {
        {1024, 64, true, 'M', -1}, {1025, 64, true, 'M', 1}, {1026, 127, true, 'N', -1}, {1027, 64, true, 'N', 1},
        {1025, 63, false, 0, 0},   {1023, 64, false, 0, 0},  {1028, 64, false, 0, 0},
    };
    for (const Case& k : cases) {
        std::uint8_t code = 0;
        int delta = 0;
        EXPECT_EQ(NRPN_c::presetStep(k.number, k.value, code, delta), k.steps) << k.number << "/" << k.value;
        if (!k.steps) continue;
        EXPECT_EQ(code, k.code) << k.number;
        EXPECT_EQ(delta, k.delta) << k.number;
    }
}

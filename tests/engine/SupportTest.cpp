/*
 * Tests small helpers from the framework and platform layers: division with a fixed result for a
 * zero divisor, seeded random numbers and their ranges, bounded text copying, a bit-flag holder, a
 * fixed-size memory block with bounds-checked word access, the packing of coded enumeration
 * tables, a re-entrant lock, and timers that share one thread. The tests do not depend on each
 * other. The timer tests poll with a two-second limit instead of sleeping for a fixed time, so a
 * slow machine delays them but a stuck timer makes them fail instead of hang.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "framework/CodedEnuData.h"
#include "framework/Flags.h"
#include "framework/MemC.h"
#include "framework/Support.h"
#include "platform/Lock.h"
#include "platform/Timer.h"
#include "platform/Clock.h"

TEST(Support, SafeDivisionGivesFixedResultForZeroDivisor) {
    // A zero divisor yields 1e9 for float and 999999999.9 for double instead of infinity.
    EXPECT_FLOAT_EQ(safeDivide(1.0f, 0.0f), 1e9f);
    EXPECT_FLOAT_EQ(safeDivide(3.0f, 2.0f), 1.5f);
    EXPECT_DOUBLE_EQ(safeDivideDouble(1.0, 0.0), 999999999.9);
}

TEST(Support, RandomStaysInItsRanges) {
    // A fixed seed makes the sequence repeatable; the 10000 draws check that randomInt stays in
    // 0..32767, randomUnit in 0..1 and randomBipolar in -1..1, with both ends allowed.
    seedRandom(12345);
    for (int i = 0; i < 10000; ++i) {
        const int r = randomInt();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, 32767);
        const float u = randomUnit();
        ASSERT_GE(u, 0.0f);
        ASSERT_LE(u, 1.0f);
        const float b = randomBipolar();
        ASSERT_GE(b, -1.0f);
        ASSERT_LE(b, 1.0f);
    }
}

TEST(Support, CopyTextAlwaysTerminatesWithinSize) {
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    // Size 5 allows four characters plus the terminator, and bytes at the size and beyond stay
    // 'x'.
    copyText(buffer, "a long text", 5);
    EXPECT_STREQ(buffer, "a lo");
    EXPECT_EQ(buffer[5], 'x');
    // A null source gives an empty string.
    copyText(buffer, nullptr, 8);
    EXPECT_STREQ(buffer, "");
    copyText(buffer, "zz", 0);  // nothing written
    EXPECT_STREQ(buffer, "");
}

TEST(Support, FlagsClearOnlyTheGivenBits) {
    // 0x00F0 | 0x0003 gives 0x00F3, and clearing 0x0030 then leaves 0x00C3.
    Flags_c f(0x00F0);
    f.set(0x0003);
    f.clear(0x0030);
    EXPECT_EQ(f.bits(), 0x00C3);
    EXPECT_TRUE(f.test(0x0001));
    EXPECT_FALSE(f.test(0x0030));
}

TEST(Support, MemCCopyInZeroesTheRestAndBoundsWordAccess) {
    MemC_c block(10);
    const unsigned char junk[10] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    // Filling the block with 9s first makes the zeroing done by the later short copy visible.
    block.copyIn(junk, 10);
    const unsigned char three[3] = {1, 2, 3};
    // Copying three bytes writes 1, 2, 3 and zeroes bytes 3 to 9.
    block.copyIn(three, 3);
    for (int i = 3; i < 10; ++i) EXPECT_EQ(block.data()[i], 0) << i;
    EXPECT_EQ(block.data()[2], 3);
    block.copyIn(junk, 99);  // clamped to the size
    EXPECT_EQ(block.data()[9], 9);

    std::int32_t w = 0;
    std::uint32_t u = 0;
    // Word index 1 covers bytes 4 to 7, inside the 10-byte block.
    EXPECT_TRUE(block.readWord(1, w));
    EXPECT_FALSE(block.readWord(2, w));  // bytes 8..11 run past a 10-byte block
    // A negative index is rejected.
    EXPECT_FALSE(block.readUnsignedWord(-1, u));
    // Pointer access applies the same bound as readWord and returns null past the end.
    EXPECT_EQ(block.wordPointer(2), nullptr);
    EXPECT_NE(block.wordPointer(0), nullptr);
}

TEST(Support, CodedEnuDataPacksMainAndAlternativeLists) {
    const char* rowA[] = {"A1", "X1", nullptr};
    const char* rowB[] = {"B2", "Y2", nullptr};
    // Each row holds a main code followed by its alternatives and ends with nullptr; a null row
    // ends the table.
    const CodedEnuData_c::Row table[] = {rowA, rowB, nullptr};
    CodedEnuData_c data;
    data.build(table);
    // Main codes are joined in row order: "A1" then "B2".
    EXPECT_STREQ(data.getList(), "A1B2");
    EXPECT_EQ(data.getCount(), 2);
    ASSERT_NE(data.getAlternatives(), nullptr);
    // Alternatives at the same position in each row are joined the same way, one string per
    // position, and a null entry ends the array.
    EXPECT_STREQ(data.getAlternatives()[0], "X1Y2");
    EXPECT_EQ(data.getAlternatives()[1], nullptr);

    const char* plain[] = {"Saw", nullptr};
    const CodedEnuData_c::Row noAlternatives[] = {plain, nullptr};
    // Rebuilding replaces the earlier result; with no alternatives in any row, getAlternatives
    // returns null.
    data.build(noAlternatives);
    EXPECT_STREQ(data.getList(), "Saw");
    EXPECT_EQ(data.getAlternatives(), nullptr);
}

TEST(Platform, LockIsReentrantAndTryEnterFailsFromAnotherThread) {
    Lock_c lock;
    ASSERT_TRUE(lock.enter());
    ASSERT_TRUE(lock.tryEnter());  // same thread: re-entrant
    bool otherGotIt = true;
    // tryEnter from a second thread must return false without blocking, or join would never
    // return.
    std::thread other([&] { otherGotIt = lock.tryEnter(); });
    other.join();
    EXPECT_FALSE(otherGotIt);
    // Two leaves balance the enter and the re-entrant tryEnter.
    lock.leave();
    lock.leave();
}

namespace {
// Timer call-back that adds one tick to the atomic counter passed as user data and ignores the
// other arguments.
void countTick(void* user, unsigned, std::uintptr_t, std::uint32_t) {
    static_cast<std::atomic<int>*>(user)->fetch_add(1);
}
}  // namespace

// Any number of timers tick on one shared thread; a stopped one never ticks again.
TEST(Platform, ManyTimersShareOneThreadAndStopForGood) {
    std::atomic<int> ticks[12] = {};
    Timer_c timers[12];
    // Each of the twelve timers has its own counter, so a timer that never ticks is seen on its
    // own.
    for (int i = 0; i < 12; ++i) ASSERT_TRUE(timers[i].start(countTick, 5, &ticks[i])) << i;
    EXPECT_EQ(Timer_c::runningCount(), 12);
    const std::uint32_t t0 = platform::nowMs();
    // True once every timer has ticked at least three times.
    auto allTicked = [&] {
        for (const auto& t : ticks)
            if (t.load() < 3) return false;
        return true;
    };
    while (!allTicked() && platform::nowMs() - t0 < 2000) platform::sleepMs(2);
    EXPECT_TRUE(allTicked());
    timers[0].stop();
    const int stopped = ticks[0].load();
    // After stop returns, 30 ms of waiting must add no tick to timer 0.
    platform::sleepMs(30);
    EXPECT_EQ(ticks[0].load(), stopped);
    // A stopped timer can be started again.
    EXPECT_TRUE(timers[0].start(countTick, 5, &ticks[0]));
    for (Timer_c& t : timers) t.stop();
    // All twelve stopped, including the restarted one, so the count is back to zero.
    EXPECT_EQ(Timer_c::runningCount(), 0);
}

// The last timer stops itself from its call-back (the shared thread then ends by itself); a timer
// started afterwards ticks on a new thread.
TEST(Platform, ATimerStartedAfterTheLastOneStoppedItselfTicks) {
    struct SelfStopping {
        Timer_c timer;
        std::atomic<int> ticks{0};
    } first;
    // The call-back counts its tick and then stops its own timer from inside the call.
    ASSERT_TRUE(first.timer.start(
        [](void* user, unsigned, std::uintptr_t, std::uint32_t) {
            auto* self = static_cast<SelfStopping*>(user);
            self->ticks.fetch_add(1);
            self->timer.stop();
        },
        5, &first));
    const std::uint32_t t0 = platform::nowMs();
    while (first.timer.isRunning() && platform::nowMs() - t0 < 2000) platform::sleepMs(2);
    ASSERT_FALSE(first.timer.isRunning());
    // Exactly one tick: a stop made inside the call-back prevents any further call.
    EXPECT_EQ(first.ticks.load(), 1);

    std::atomic<int> ticks{0};
    Timer_c second;
    // The second timer must tick even though the shared thread ended after the first timer
    // stopped.
    ASSERT_TRUE(second.start(countTick, 5, &ticks));
    const std::uint32_t t1 = platform::nowMs();
    while (ticks.load() < 3 && platform::nowMs() - t1 < 2000) platform::sleepMs(2);
    EXPECT_GE(ticks.load(), 3);
    second.stop();
}

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "shell/CmdBuffer.h"

namespace {
Command_c make(std::uint8_t code, int a = 0, int b = 0) {
    Command_c c;
    c.code = code;
    c.a = static_cast<std::int16_t>(a);
    c.b = static_cast<std::int16_t>(b);
    return c;
}
}  // namespace

TEST(CmdBuffer, HoldsAtMost639AndDropsTheRest) {
    CmdBuffer_c q;
    for (int i = 0; i < 639; ++i) ASSERT_TRUE(q.push(make('Q', 0, i), CmdBuffer_c::Append)) << i;
    EXPECT_FALSE(q.push(make('Q', 0, 639), CmdBuffer_c::Append));  // the 640th is dropped
    EXPECT_EQ(q.count(), 639);
    Command_c c;
    for (int i = 0; i < 639; ++i) {
        ASSERT_TRUE(q.pop(c));
        ASSERT_EQ(c.b, i);  // in order
    }
    EXPECT_FALSE(q.pop(c));
}

TEST(CmdBuffer, UniqueAndReplaceModes) {
    CmdBuffer_c q;
    q.push(make('M', 0, 1), CmdBuffer_c::Append);
    q.push(make('I', 0, 5), CmdBuffer_c::Append);
    q.push(make('M', 0, 2), CmdBuffer_c::Append);
    EXPECT_TRUE(q.push(make('M', 0, 1), CmdBuffer_c::Unique));  // already waiting: not added
    EXPECT_EQ(q.count(), 3);
    // Any two 'I' records are equal, so a replace keeps only the newest program change.
    q.push(make('I', 0, 9), CmdBuffer_c::Replace);
    ASSERT_EQ(q.count(), 3);
    Command_c c;
    q.pop(c);
    EXPECT_EQ(c.code, 'M');
    EXPECT_EQ(c.b, 1);
    q.pop(c);
    EXPECT_EQ(c.code, 'M');
    EXPECT_EQ(c.b, 2);
    q.pop(c);
    EXPECT_EQ(c.code, 'I');
    EXPECT_EQ(c.b, 9);
}

TEST(CmdBuffer, ReplaceCompactsAcrossTheWrapAndNeutralizeClearsCodes) {
    CmdBuffer_c q;
    Command_c c;
    for (int i = 0; i < 600; ++i) q.push(make('Q'), CmdBuffer_c::Append);
    for (int i = 0; i < 600; ++i) q.pop(c);  // indexes now near the end of the ring
    for (int i = 0; i < 80; ++i) q.push(make(i % 2 ? 'Y' : 'Q', 0, i), CmdBuffer_c::Append);
    q.push(make('Y', 0, 1), CmdBuffer_c::Replace);  // removes the waiting 'Y' with b = 1
    EXPECT_EQ(q.count(), 80);
    q.neutralize('Q');
    int zeros = 0, ys = 0, position = 0, positionOfB1 = -1;
    while (q.pop(c)) {
        zeros += c.code == 0;
        ys += c.code == 'Y';
        if (c.code == 'Y' && c.b == 1) positionOfB1 = position;
        ++position;
    }
    EXPECT_EQ(zeros, 40);          // every 'Q' neutralized
    EXPECT_EQ(ys, 40);             // 40 'Y': the replaced one left and came back
    EXPECT_EQ(positionOfB1, 79);   // at the end, where the replace put it
}

// Writers on two threads and one reader: every record arrives once, whole, and per writer in order.
TEST(CmdBufferThreads, TwoWritersOneReaderLoseNothing) {
    CmdBuffer_c q;
    constexpr int kPerWriter = 20000;
    std::atomic<bool> done[2] = {false, false};
    auto writer = [&](int id) {
        for (int i = 0; i < kPerWriter;) {
            Command_c c = make('Q', id, i % 30000);
            c.midi[0] = static_cast<std::uint8_t>(i & 0xFF);
            c.text = reinterpret_cast<void*>(static_cast<std::uintptr_t>(i));
            if (q.push(c, CmdBuffer_c::Append)) ++i;
            else std::this_thread::yield();
        }
        done[id].store(true);
    };
    std::thread w0(writer, 0), w1(writer, 1);
    int next[2] = {0, 0};
    Command_c c;
    while (!(done[0].load() && done[1].load()) || q.count() > 0) {
        if (!q.tryPop(c)) continue;
        ASSERT_TRUE(c.a == 0 || c.a == 1);
        const int i = static_cast<int>(reinterpret_cast<std::uintptr_t>(c.text));
        ASSERT_EQ(i, next[c.a]);
        ASSERT_EQ(c.midi[0], i & 0xFF);
        ++next[c.a];
    }
    w0.join();
    w1.join();
    EXPECT_EQ(next[0], kPerWriter);
    EXPECT_EQ(next[1], kPerWriter);
}

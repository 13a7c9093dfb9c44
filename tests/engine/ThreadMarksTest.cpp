// The marked-thread tables: a thread's mark is found where it was taken, nested marks count, a freed
// slot goes to another thread, and two tables keep their marks apart.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/ThreadMarks.h"

namespace {

TEST(ThreadMarks, NestedMarksCountAndLeaveInOrder) {
    platform::ThreadMarks_c marks;
    EXPECT_FALSE(marks.contains());
    marks.enter();
    marks.enter();
    EXPECT_TRUE(marks.contains());
    marks.leave();
    EXPECT_TRUE(marks.contains());
    marks.leave();
    EXPECT_FALSE(marks.contains());
    marks.leave();  // one too many: nothing to take away
    EXPECT_FALSE(marks.contains());
}

TEST(ThreadMarks, TwoTablesKeepTheirMarksApart) {
    platform::ThreadMarks_c a;
    platform::ThreadMarks_c b;
    a.enter();
    EXPECT_TRUE(a.contains());
    EXPECT_FALSE(b.contains());
    b.enter();
    a.leave();
    EXPECT_FALSE(a.contains());
    EXPECT_TRUE(b.contains());
    b.leave();
    EXPECT_FALSE(b.contains());
}

// Another thread takes the slot this one freed: marking this thread again finds another slot, and
// each thread sees only its own mark.
TEST(ThreadMarks, SlotTakenByAnotherThreadWhileUnmarked) {
    platform::ThreadMarks_c marks;
    marks.enter();
    marks.leave();
    std::atomic<int> stage{0};
    std::thread other([&] {
        marks.enter();
        stage = 1;
        while (stage.load() != 2) std::this_thread::yield();
        EXPECT_TRUE(marks.contains());
        marks.leave();
        EXPECT_FALSE(marks.contains());
    });
    while (stage.load() != 1) std::this_thread::yield();
    EXPECT_FALSE(marks.contains());
    marks.enter();
    EXPECT_TRUE(marks.contains());
    stage = 2;
    other.join();
    EXPECT_TRUE(marks.contains());
    marks.leave();
    EXPECT_FALSE(marks.contains());
}

TEST(ThreadMarks, EveryThreadBeyondTheSlotsGoesUnmarked) {
    platform::ThreadMarks_c marks;
    std::atomic<int> marked{0};
    std::atomic<bool> release{false};
    std::thread threads[platform::ThreadMarks_c::kSlots + 2];
    std::atomic<int> ready{0};
    for (std::thread& t : threads)
        t = std::thread([&] {
            marks.enter();
            if (marks.contains()) ++marked;
            ++ready;
            while (!release.load()) std::this_thread::yield();
            marks.leave();
        });
    while (ready.load() != platform::ThreadMarks_c::kSlots + 2) std::this_thread::yield();
    EXPECT_EQ(marked.load(), platform::ThreadMarks_c::kSlots);
    release = true;
    for (std::thread& t : threads) t.join();
    marks.enter();
    EXPECT_TRUE(marks.contains());
    marks.leave();
}

}  // namespace

// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/VirtualRunLoop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quilo {
namespace {

struct Timeline {
    VirtualRunLoop loop;
    std::vector<std::pair<double, std::string>> events;
    TimePoint start = loop.now();
    void record(const std::string& what) { events.emplace_back(secondsBetween(start, loop.now()), what); }
};

using Events = std::vector<std::pair<double, std::string>>;

TEST(VirtualRunLoop, FiresDueTimersInTimeOrderAndMovesTheClock)
{
    Timeline t;
    Timer tick = t.loop.schedule(1.0, true, [&] { t.record("tick"); });
    Timer once = t.loop.schedule(1.5, false, [&] { t.record("once"); });
    Timer late = t.loop.schedule(5.0, false, [&] { t.record("late"); });

    t.loop.advance(3.0);

    EXPECT_EQ(t.events, (Events{{1.0, "tick"}, {1.5, "once"}, {2.0, "tick"}, {3.0, "tick"}}));
    EXPECT_DOUBLE_EQ(secondsBetween(t.start, t.loop.now()), 3.0);
    EXPECT_FALSE(once.isValid());
    EXPECT_TRUE(late.isValid());
}

TEST(VirtualRunLoop, TimersScheduledByAFiringTimerFireWithinTheSameAdvance)
{
    Timeline t;
    Timer chained;
    Timer first = t.loop.schedule(1.0, false, [&] {
        t.record("first");
        chained = t.loop.schedule(0.5, false, [&] { t.record("chained"); });
    });
    t.loop.advance(2.0);
    EXPECT_EQ(t.events, (Events{{1.0, "first"}, {1.5, "chained"}}));
}

TEST(VirtualRunLoop, InvalidatingStopsATimerAlsoFromItsOwnCallback)
{
    Timeline t;
    int count = 0;
    Timer timer;
    timer = t.loop.schedule(0.02, true, [&] {
        if (++count == 15)
            timer.invalidate();
    });
    t.loop.advance(10.0);
    EXPECT_EQ(count, 15);

    Timer dropped = t.loop.schedule(1.0, true, [&] { t.record("dropped"); });
    dropped = Timer(); // releasing the handle stops it
    t.loop.advance(5.0);
    EXPECT_TRUE(t.events.empty());
    EXPECT_EQ(t.loop.pendingTimers(), 0u);
}

TEST(VirtualRunLoop, PostedWorkRunsOneTurnLaterInOrder)
{
    Timeline t;
    t.loop.post([&] { t.record("a"); });
    t.loop.post([&] {
        t.record("b");
        t.loop.post([&] { t.record("c"); });
    });
    EXPECT_TRUE(t.events.empty());
    t.loop.advance(0);
    EXPECT_EQ(t.events, (Events{{0, "a"}, {0, "b"}, {0, "c"}}));
}

TEST(VirtualRunLoop, RepeatingOneSecondTimerCountsTwelveHundredTicksInTwentyMinutes)
{
    VirtualRunLoop loop;
    int ticks = 0;
    Timer timer = loop.schedule(1.0, true, [&] { ++ticks; });
    loop.advance(1200.0);
    EXPECT_EQ(ticks, 1200);
}

} // namespace
} // namespace quilo

// SPDX-License-Identifier: GPL-3.0-or-later
// The break timer with a user who leaves the screen: idle, locked, asleep.
#include "breaks/BreakTimer.h"

#include "BreakFixture.h"

#include <gtest/gtest.h>

namespace quilo {
namespace {

using test::BreakFixture;

// The timeline with every run of countdown or break ticks folded into its first entry, so that
// a timeline of an hour shows its transitions (and still fails on a missing or an extra one).
std::vector<std::string> transitions(const BreakFixture& f)
{
    std::vector<std::string> result;
    auto kind = [](const std::string& event) { return event.substr(9, event.find('(') - 9); };
    for (const std::string& event : f.events) {
        const std::string k = kind(event);
        if (!result.empty() && (k == "counting" || k == "active") && kind(result.back()) == k)
            continue;
        result.push_back(event);
    }
    return result;
}

// A timer over a session that tells idle time, with the user typing until `advance` says
// otherwise.
struct AwayFixture : BreakFixture {
    AwayFixture(std::int64_t awayAfter = 120, std::int64_t breakSeconds = 20)
    {
        sim.idleMonitor.setAvailable(true);
        settings->awayAfterSeconds = awayAfter;
        settings->breakDurationSeconds = breakSeconds;
    }
    // The user keeps typing for `seconds` (an input every second).
    void typeFor(double seconds)
    {
        for (int i = 0; i < static_cast<int>(seconds); ++i) {
            sim.idleMonitor.input();
            loop.advance(1);
        }
    }
};

TEST(BreakTimerAway, AnAbsenceAsLongAsABreakGivesAFreshCountdownAndAShortOneResumesIt)
{
    {
        SCOPED_TRACE("long: two minutes idle count as away, the user comes back after fifteen");
        AwayFixture f;
        f.timer->start();
        f.typeFor(100); // last input at 99
        f.loop.advance(900);
        EXPECT_EQ(f.loop.pendingTimers(), 0u) << "nothing wakes up while the user is away";
        f.sim.idleMonitor.input();
        f.loop.advance(2);
        EXPECT_EQ(transitions(f), (std::vector<std::string>{
                                      "09:40:00 counting(1200)",
                                      // Noticed at 99 + 120 s; the two minutes are given back.
                                      "09:43:39 paused(away)",
                                      "09:56:40 counting(1200)",
                                  }));
        EXPECT_EQ(f.timer->timeUntilNextBreak.get(), 1198);
        EXPECT_EQ(f.timer->statistics.get(), BreakStatistics{}) << "the timer ran no break";
    }
    {
        SCOPED_TRACE("short: away after a minute, back before the five-minute break would end");
        AwayFixture f(60, 300);
        f.timer->start();
        f.typeFor(100);
        f.loop.advance(140);
        f.sim.idleMonitor.input();
        f.loop.advance(1.5);
        EXPECT_EQ(transitions(f), (std::vector<std::string>{
                                      "09:40:00 counting(1200)",
                                      // Noticed at 99 + 60 s, when the countdown showed 1042:
                                      // it stood still from the last input on.
                                      "09:42:39 paused(away)",
                                      "09:44:00 counting(1102)",
                                  }));
        EXPECT_EQ(f.state(), "counting(1101)");
    }
}

TEST(BreakTimerAway, NoBreakBeginsForAUserWhoIsAway)
{
    {
        SCOPED_TRACE("the countdown runs out while the user is idle");
        AwayFixture f;
        f.timer->start();
        f.typeFor(1000);
        f.loop.advance(3600);
        EXPECT_EQ(f.state(), "paused(away)");
        f.sim.idleMonitor.input();
        f.loop.advance(1);
        EXPECT_EQ(transitions(f), (std::vector<std::string>{
                                      "09:40:00 counting(1200)",
                                      "09:58:39 paused(away)",
                                      "10:56:40 counting(1200)",
                                  }));
    }
    {
        SCOPED_TRACE("a snooze ends while the screen is locked");
        AwayFixture f;
        f.timer->start();
        f.typeFor(1201);
        f.timer->snooze(5);
        f.sim.sessionMonitor.setLocked(true);
        f.loop.advance(600);
        EXPECT_EQ(f.state(), "paused(away)");
        EXPECT_EQ(f.loop.pendingTimers(), 0u) << "nothing wakes up while the user is away";
        f.sim.idleMonitor.input(); // the password
        f.sim.sessionMonitor.setLocked(false);
        f.loop.advance(0.5);
        EXPECT_EQ(f.state(), "counting(1200)");
        EXPECT_EQ(std::count(f.events.begin(), f.events.end(), std::string("10:00:00 QuiloBreakDidStart")),
                  1);
        EXPECT_EQ(f.texts().back(), "counting(1200)");
    }
    {
        SCOPED_TRACE("the idle report is late when the break is due");
        AwayFixture f;
        f.timer->start();
        f.typeFor(1000);
        // The threshold goes down to a minute just before the break: the watch is made anew and
        // its report is still a turn away when the last tick asks.
        f.loop.advance(198);
        f.settings->awayAfterSeconds = 30;
        f.loop.advance(1);
        EXPECT_EQ(f.state(), "paused(away)");
        EXPECT_EQ(f.timer->currentSession(), std::nullopt);
    }
}

TEST(BreakTimerAway, LockedIsAway)
{
    AwayFixture f;
    f.timer->start();
    f.typeFor(300);
    f.sim.sessionMonitor.setLocked(true);
    f.loop.advance(10);
    f.sim.sessionMonitor.setLocked(false);
    f.typeFor(100);
    f.sim.sessionMonitor.setLocked(true);
    f.loop.advance(600);
    f.sim.idleMonitor.input(); // the password
    f.sim.sessionMonitor.setLocked(false);
    f.loop.advance(1.5);
    EXPECT_EQ(transitions(f), (std::vector<std::string>{
                                  "09:40:00 counting(1200)", "09:45:00 paused(away)",
                                  "09:45:10 counting(900)", // ten seconds locked: resumes
                                  "09:46:50 paused(away)",
                                  "09:56:50 counting(1200)", // ten minutes locked: a fresh countdown
                              }));

    SCOPED_TRACE("a session already locked when the timer starts");
    AwayFixture locked;
    locked.sim.sessionMonitor.setLocked(true);
    locked.loop.runPosted();
    locked.timer->start();
    EXPECT_EQ(locked.state(), "paused(away)");
}

TEST(BreakTimerAway, SleepIsAwayAndALongOneRestartsTheCountdown)
{
    struct Case {
        const char* name;
        double slept;
        bool sleepReported; // the report of going to sleep was seen before the sleep
        const char* after;
    };
    const Case cases[]{
        {"an hour asleep", 3600, true, "counting(1200)"},
        {"five seconds asleep", 5, true, "counting(900)"},
        {"an hour asleep, seen only on waking", 3600, false, "counting(1200)"},
        {"five seconds asleep, seen only on waking", 5, false, "counting(900)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AwayFixture f;
        f.timer->start();
        f.typeFor(300);
        if (c.sleepReported) {
            f.sim.sessionMonitor.sleep();
            f.loop.runPosted();
            EXPECT_EQ(f.state(), "paused(away)");
        }
        // A sleeping machine runs no timer: only the wall clock moves.
        f.loop.jumpWallClock(c.slept);
        f.sim.idleMonitor.input();
        f.sim.sessionMonitor.wake(c.slept);
        f.loop.runPosted();
        EXPECT_EQ(f.state(), c.after);
        EXPECT_EQ(f.timer->currentSession(), std::nullopt);
    }
}

TEST(BreakTimerAway, AwayDuringABreak)
{
    {
        SCOPED_TRACE("the break runs on; the countdown after it waits for the user");
        AwayFixture f;
        f.timer->start();
        f.typeFor(1200);
        f.sim.sessionMonitor.setLocked(true);
        f.loop.advance(60);
        f.sim.sessionMonitor.setLocked(false);
        f.loop.advance(0.5);
        EXPECT_EQ(transitions(f), (std::vector<std::string>{
                                      "09:40:00 counting(1200)",
                                      "10:00:00 active(20)",
                                      "10:00:00 QuiloBreakDidStart",
                                      "10:00:01 active(19)",
                                      "10:00:20 statistics 1/1/0/0 20s",
                                      "10:00:20 saved 1/1/0/0 20s",
                                      "10:00:20 QuiloBreakDidEnd",
                                      "10:00:20 paused(away)",
                                      "10:01:00 counting(1200)",
                                  }));
    }
    {
        SCOPED_TRACE("a sleep as long as the break ends it as completed on waking");
        AwayFixture f;
        f.timer->start();
        f.typeFor(1205);
        f.sim.sessionMonitor.sleep();
        f.loop.runPosted();
        f.loop.jumpWallClock(3600);
        f.sim.idleMonitor.input();
        f.sim.sessionMonitor.wake(3600);
        f.loop.runPosted();
        EXPECT_EQ(f.state(), "counting(1200)");
        EXPECT_EQ(f.timer->statistics.get().completedBreaks, 1);
    }
}

TEST(BreakTimerAway, WithoutIdleInformationOnlyTheLockAndSleepCount)
{
    BreakFixture f; // the simulated session tells no idle time
    f.timer->start();
    f.loop.advance(1199);
    EXPECT_EQ(f.state(), "counting(1)");
    f.sim.sessionMonitor.setLocked(true);
    f.loop.advance(3600);
    EXPECT_EQ(f.state(), "paused(away)");
}

TEST(BreakTimerAway, StopEndsTheWatchAndAnAbsenceInProgress)
{
    AwayFixture f;
    f.timer->start();
    EXPECT_EQ(f.sim.idleMonitor.watchCount(), 1u);
    f.sim.sessionMonitor.setLocked(true);
    f.loop.advance(10);
    f.timer->stop();
    EXPECT_EQ(f.sim.idleMonitor.watchCount(), 0u);
    EXPECT_FALSE(f.away->isAway.get());
    f.sim.sessionMonitor.setLocked(false);
    f.loop.advance(10);
    EXPECT_EQ(f.state(), "idle");
}

} // namespace
} // namespace quilo

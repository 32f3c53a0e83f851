// SPDX-License-Identifier: GPL-3.0-or-later
// The break timer wakes only when something is due, yet reads the same at every moment as a
// timer that ticks every second.
#include "breaks/BreakTimer.h"

#include "BreakFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace quilo {
namespace {

using test::BreakFixture;
using test::describe;

void callStarts(BreakFixture& f)
{
    f.sim.soundRecording.startRecording({.processIdentifier = 42, .name = "Zoom", .binary = "zoom"});
}

// What the application sees of a timer: its transitions, notifications and counters, each at
// its time.
std::vector<Subscription> recordTransitions(BreakFixture& f, std::vector<std::string>& log)
{
    std::vector<Subscription> subscriptions;
    const auto add = [&f, &log](const std::string& what) {
        log.push_back(test::clockText(f.loop.now()) + " " + what);
    };
    subscriptions.push_back(f.timer->phase.changes([add](const BreakState& s) { add(describe(s)); }));
    subscriptions.push_back(
        f.timer->statistics.changes([add](const BreakStatistics& s) { add("statistics " + describe(s)); }));
    for (const char* name : {BreakTimer::didStartNotification, BreakTimer::didEndNotification})
        subscriptions.push_back(f.center.addObserver(name, [add](const Notification& n) { add(n.name); }));
    return subscriptions;
}

struct Step {
    double at; // seconds after the start
    const char* what;
    std::function<void(BreakFixture&)> apply;
};

// The same script over a timer whose state is watched every second (the timeline tests' timer)
// and over one nobody watches. At every half second the quiet timer's state, countdown and
// break time read exactly what the ticking one's do, and both publish the same transitions,
// notifications and counters at the same moments.
TEST(BreakTimerWake, ATimerNobodyWatchesReadsLikeOneTickingEverySecond)
{
    const std::vector<Step> script{
        {0, "start", [](BreakFixture& f) { f.timer->start(); }},
        {100.5, "meeting", [](BreakFixture& f) { f.meetings->checkApp("us.zoom.xos", "Zoom"); }},
        {130.5, "meeting ends",
         [](BreakFixture& f) { f.meetings->checkApp("org.gnome.Terminal", "Terminal"); }},
        {200.5, "setting off", [](BreakFixture& f) { f.settings->suspendDuringMeetings = false; }},
        {201, "meeting, ignored", [](BreakFixture& f) { f.meetings->checkApp("us.zoom.xos", "Zoom"); }},
        {260.5, "setting on in the meeting",
         [](BreakFixture& f) { f.settings->suspendDuringMeetings = true; }},
        {300.5, "meeting ends",
         [](BreakFixture& f) { f.meetings->checkApp("org.gnome.Terminal", "Terminal"); }},
        {400.5, "call", callStarts},
        {450.5, "call ends", [](BreakFixture& f) { f.sim.soundRecording.stopRecording(42); }},
        {500.5, "meeting for half a second",
         [](BreakFixture& f) { f.meetings->checkApp("us.zoom.xos", "Zoom"); }},
        {501, "before the tick",
         [](BreakFixture& f) { f.meetings->checkApp("org.gnome.Terminal", "Terminal"); }},
        {600.5, "interval 21", [](BreakFixture& f) { f.settings->breakIntervalMinutes = 21; }},
        {800.5, "locked", [](BreakFixture& f) { f.sim.sessionMonitor.setLocked(true); }},
        {805.5, "unlocked", [](BreakFixture& f) { f.sim.sessionMonitor.setLocked(false); }},
        {5000, "stop", [](BreakFixture& f) { f.timer->stop(); }},
        {5010, "start", [](BreakFixture& f) { f.timer->start(); }},
    };

    BreakFixture ticking;
    BreakFixture quiet;
    quiet.stopLogging();
    std::vector<std::string> tickingLog, quietLog;
    const auto tickingSubscriptions = recordTransitions(ticking, tickingLog);
    const auto quietSubscriptions = recordTransitions(quiet, quietLog);

    // The first break is snoozed after 5 s, the second skipped after 3 s, the rest complete.
    const auto inBreak = [](BreakFixture& f, int breaks) {
        const std::string state = describe(f.timer->state.get());
        if (breaks == 1 && state == "active(15)")
            f.timer->snooze(5);
        if (breaks == 2 && state == "active(17)")
            f.timer->skipBreak();
    };
    int breaks = 0;
    std::size_t next = 0;
    for (double t = 0; t <= 6400; t += 0.5) {
        SCOPED_TRACE(testing::Message() << t << " s");
        for (; next < script.size() && script[next].at == t; ++next) {
            script[next].apply(ticking);
            script[next].apply(quiet);
        }
        breaks = ticking.timer->statistics.get().totalBreaks + (ticking.timer->currentSession() ? 1 : 0);
        inBreak(ticking, breaks);
        inBreak(quiet, breaks);
        ASSERT_EQ(describe(quiet.timer->state.get()), describe(ticking.timer->state.get()));
        ASSERT_EQ(quiet.timer->timeUntilNextBreak.get(), ticking.timer->timeUntilNextBreak.get());
        ASSERT_EQ(quiet.timer->breakTimeRemaining.get(), ticking.timer->breakTimeRemaining.get());
        ticking.loop.advance(0.5);
        quiet.loop.advance(0.5);
    }
    EXPECT_EQ(quietLog, tickingLog);
    EXPECT_EQ(quiet.timer->statistics.get(), ticking.timer->statistics.get());
    // The script went through every ending of a break.
    const BreakStatistics& s = quiet.timer->statistics.get();
    EXPECT_GE(s.completedBreaks, 1);
    EXPECT_EQ(s.snoozedBreaks, 1);
    EXPECT_EQ(s.skippedBreaks, 1);
    EXPECT_LT(quiet.loop.firedTimers() * 20, ticking.loop.firedTimers());
}

// Timers of the virtual loop: what is scheduled, and how many wake-ups a stretch of time costs.
TEST(BreakTimerWake, NothingIsScheduledUnlessSomethingIsDue)
{
    struct Case {
        const char* name;
        std::function<void(BreakFixture&)> reach;
        double then;               // seconds advanced afterwards
        std::size_t wakeUps;       // timers fired meanwhile
        std::size_t pending;       // timers scheduled at the end
        std::string stateAtTheEnd; // where the timer stands
    };
    const Case cases[]{
        {"idle", [](BreakFixture&) {}, 3600, 0, 0, "idle"},
        {"a countdown wakes once, for the break", [](BreakFixture& f) { f.timer->start(); }, 1200, 1, 1,
         "active(20)"},
        {"a break wakes once more, at its end",
         [](BreakFixture& f) {
             f.timer->start();
             f.loop.advance(1200);
         },
         20, 1, 1, "counting(1200)"},
        {"read mid-countdown, still one wake-up",
         [](BreakFixture& f) {
             f.timer->start();
             f.loop.advance(299.5);
             EXPECT_EQ(f.state(), "counting(901)");
         },
         900.5, 1, 1, "active(20)"},
        {"a meeting without the setting changes nothing",
         [](BreakFixture& f) {
             f.settings->suspendDuringMeetings = false;
             f.meetings->checkApp("us.zoom.xos", "Zoom");
             f.timer->start();
         },
         1200, 1, 1, "active(20)"},
        {"a meeting: the next second pauses, then nothing",
         [](BreakFixture& f) {
             f.timer->start();
             f.loop.advance(10.5);
             f.meetings->checkApp("us.zoom.xos", "Zoom");
         },
         3600, 1, 0, "paused(meeting)"},
        {"a call likewise",
         [](BreakFixture& f) {
             f.timer->start();
             f.loop.advance(10.5);
             callStarts(f);
         },
         3600, 1, 0, "paused(call)"},
        {"snoozed: its end only",
         [](BreakFixture& f) {
             f.timer->start();
             f.loop.advance(1205);
             f.timer->snooze(5);
         },
         300, 1, 1, "counting(1200)"},
        {"stopped",
         [](BreakFixture& f) {
             f.timer->start();
             f.loop.advance(30);
             f.timer->stop();
         },
         3600, 0, 0, "idle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BreakFixture f;
        f.stopLogging();
        c.reach(f);
        const auto before = f.loop.firedTimers();
        f.loop.advance(c.then);
        EXPECT_EQ(f.loop.firedTimers() - before, c.wakeUps);
        EXPECT_EQ(f.loop.pendingTimers(), c.pending);
        EXPECT_EQ(f.state(), c.stateAtTheEnd);
    }
}

// A subscriber of `state` is told every second, from the second it came; when the last one
// leaves the timer sleeps until the break again.
TEST(BreakTimerWake, SubscribersOfTheStateAreToldEverySecondWhileTheyStay)
{
    BreakFixture f;
    f.stopLogging();
    f.timer->start();
    f.loop.advance(100.5);

    std::vector<std::string> seen;
    auto subscription = f.timer->state.sink([&](const BreakState& s) { seen.push_back(describe(s)); });
    f.loop.advance(3);
    EXPECT_EQ(seen, (std::vector<std::string>{"counting(1100)", "counting(1099)", "counting(1098)",
                                              "counting(1097)"}));

    subscription.cancel();
    const auto before = f.loop.firedTimers();
    f.loop.advance(1096.5);
    EXPECT_EQ(f.state(), "active(20)");
    EXPECT_EQ(f.loop.firedTimers() - before, 1u);
}

} // namespace
} // namespace quilo

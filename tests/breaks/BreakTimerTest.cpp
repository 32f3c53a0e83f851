// SPDX-License-Identifier: GPL-3.0-or-later
#include "breaks/BreakTimer.h"

#include "BreakFixture.h"

#include <gtest/gtest.h>

#include <limits>

namespace quilo {
namespace {

using test::BreakFixture;
using test::kStart;

// The report alone changes no timer state: a running countdown looks for a meeting at its next
// tick, so callers advance the loop by a second to see the pause.
void meetingStarts(BreakFixture& f)
{
    f.meetings->checkApp("us.zoom.xos", "Zoom");
}

// Unlike the start, the end takes effect inside this call: a countdown held by the meeting resumes
// without a turn of the loop.
void meetingEnds(BreakFixture& f)
{
    f.meetings->checkApp("org.gnome.Terminal", "Terminal");
}

// From-states of the transition table, each reached through the timer's own operations.
struct FromState {
    const char* name;
    // Receives a new fixture whose timer has not been started.
    std::function<void(BreakFixture&)> reach;
    // Checked before the trigger fires, so a setup that misses its state is reported as such and
    // not as a wrong transition.
    const char* described;
    std::size_t timers; // timers running in that state
};

const FromState kIdle{"idle", [](BreakFixture&) {}, "idle", 0};
// Five ticks off the full interval of twenty minutes: 1200 - 5 = 1195. Being off the full value
// lets a resumed countdown be told from a restarted one.
const FromState kCounting{"counting",
                          [](BreakFixture& f) {
                              f.timer->start();
                              f.loop.advance(5);
                          },
                          "counting(1195)", 1};
// One tick before the break, so a single further second crosses from counting into the break.
const FromState kCountingLastSecond{"counting, one second left",
                                    [](BreakFixture& f) {
                                        f.timer->start();
                                        f.loop.advance(1199);
                                    },
                                    "counting(1)", 1};
// The break has 20 seconds, five of which pass here. The remainder of 15 tells a break that runs
// on from one begun anew.
const FromState kActive{"active",
                        [](BreakFixture& f) {
                            f.runToBreak();
                            f.loop.advance(5);
                        },
                        "active(15)", 1};
const FromState kActiveLastSecond{"active, one second left",
                                  [](BreakFixture& f) {
                                      f.runToBreak();
                                      f.loop.advance(19);
                                  },
                                  "active(1)", 1};
// The tick at the sixth second finds the meeting and pauses instead of counting, so 1195 seconds
// are kept. No timer runs afterwards; the report that the meeting ended is what wakes the
// countdown.
const FromState kPaused{"paused",
                        [](BreakFixture& f) {
                            f.timer->start();
                            f.loop.advance(5);
                            meetingStarts(f);
                            f.loop.advance(1);
                        },
                        "paused(meeting)", 0};
// The break begins at 10:00:00 and is snoozed five seconds into it, so the five minutes end at
// 10:05:05. The state holds that clock time, not a remainder, and its text stays the same while
// the snooze lasts.
const FromState kSnoozed{"snoozed",
                         [](BreakFixture& f) {
                             f.runToBreak();
                             f.loop.advance(5);
                             f.timer->snooze(5);
                         },
                         "snoozed(10:05:05)", 1};

struct Trigger {
    const char* name;
    // Includes any loop time the trigger needs; what is published during it is compared with the
    // expected events.
    std::function<void(BreakFixture&)> fire;
};

const Trigger kStartTrigger{"start()", [](BreakFixture& f) { f.timer->start(); }};
const Trigger kStopTrigger{"stop()", [](BreakFixture& f) { f.timer->stop(); }};
const Trigger kSkipTrigger{"skipBreak()", [](BreakFixture& f) { f.timer->skipBreak(); }};
const Trigger kSnoozeTrigger{"snooze(5)", [](BreakFixture& f) { f.timer->snooze(5); }};
const Trigger kTick{"tick", [](BreakFixture& f) { f.loop.advance(1); }};
// A change of the settings reaches the timer on a later turn of the loop. Running the posted work
// delivers it without a tick, so the expected countdown is a full 1800.
const Trigger kIntervalTo30{"interval set to 30", [](BreakFixture& f) {
                                f.settings->breakIntervalMinutes = 30;
                                f.loop.runPosted();
                            }};

struct TransitionCase {
    FromState from;
    Trigger trigger;
    // In exact order and without clock times. An empty list means that the trigger must publish
    // nothing at all.
    std::vector<std::string> events; // published states, notifications, counters, saves
    std::size_t timers;              // timers running afterwards
    std::string oneSecondLater;      // the state after one more second: shows which timer runs
};

// Each case gets its own fixture, so no counters or timers carry over. A from-state that is not
// reached ends the whole run, because a failed ASSERT returns from this function; a wrong result
// after the trigger is recorded and the next case follows.
void runTransitionCases(const std::vector<TransitionCase>& cases)
{
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.from.name) + " + " + c.trigger.name);
        BreakFixture f;
        c.from.reach(f);
        ASSERT_EQ(f.state(), c.from.described);
        ASSERT_EQ(f.loop.pendingTimers(), c.from.timers);
        // Drops what was published on the way to the from-state, leaving the trigger's own events.
        f.events.clear();

        c.trigger.fire(f);
        EXPECT_EQ(f.texts(), c.events);
        EXPECT_EQ(f.loop.pendingTimers(), c.timers);
        // The timer count alone cannot tell a countdown from a break or snooze timer. One more
        // second can: a countdown at 1200 moves to 1199, while a snooze keeps its text.
        f.loop.advance(1);
        EXPECT_EQ(f.state(), c.oneSecondLater);
    }
}

TEST(BreakTimer, TransitionTable)
{
    // The counters read total/completed/skipped/snoozed, then the seconds of break time. A break
    // that runs out passes through active(0) and adds its 20 seconds; one skipped or snoozed after
    // five seconds does neither. In all three endings the counters are published and saved before
    // the end is announced, and the next state follows the announcement.
    runTransitionCases({
        {kIdle, kStartTrigger, {"counting(1200)"}, 1, "counting(1199)"},
        {kCounting, kTick, {"counting(1194)"}, 1, "counting(1193)"},
        {kCountingLastSecond, kTick, {"counting(0)", "active(20)", "QuiloBreakDidStart"}, 1, "active(19)"},
        {kCounting,
         {"tick in a meeting",
          [](BreakFixture& f) {
              meetingStarts(f);
              f.loop.advance(1);
          }},
         {"paused(meeting)"},
         0,
         "paused(meeting)"},
        {kCounting, kIntervalTo30, {"counting(1800)"}, 1, "counting(1799)"},
        {kActive, kTick, {"active(14)"}, 1, "active(13)"},
        {kActiveLastSecond,
         kTick,
         {"active(0)", "statistics 1/1/0/0 20s", "saved 1/1/0/0 20s", "QuiloBreakDidEnd", "counting(1200)"},
         1,
         "counting(1199)"},
        {kActive,
         kSkipTrigger,
         {"statistics 1/0/1/0 0s", "saved 1/0/1/0 0s", "QuiloBreakDidEnd", "counting(1200)"},
         1,
         "counting(1199)"},
        {kActive,
         kSnoozeTrigger,
         {"statistics 1/0/0/1 0s", "saved 1/0/0/1 0s", "QuiloBreakDidEnd", "snoozed(10:05:05)"},
         1,
         "snoozed(10:05:05)"},
        {kSnoozed,
         {"snooze timer fires", [](BreakFixture& f) { f.loop.advance(300); }},
         {"counting(1200)"},
         1,
         "counting(1199)"},
        // Leaving a meeting resumes from where the countdown stopped, not from the full interval.
        {kPaused, {"meeting ends", meetingEnds}, {"counting(1195)"}, 1, "counting(1194)"},
    });
}

TEST(BreakTimer, StopGoesIdleFromEveryStateWithoutPostingAndStartGivesAFullCountdown)
{
    // Stopping during a break counts nothing, saves nothing and announces no end: "idle" is the
    // one event. It is expected from a timer that is already idle too.
    std::vector<TransitionCase> cases;
    for (const auto& from : {kIdle, kCounting, kActive, kPaused, kSnoozed})
        cases.push_back({from, kStopTrigger, {"idle"}, 0, "idle"});
    runTransitionCases(cases);

    // The second part starts again after the stop. A paused countdown must not come back with its
    // 1195 seconds, and a snooze must not leave its timer beside the new one.
    for (const auto& from : {kCounting, kActive, kPaused, kSnoozed}) {
        SCOPED_TRACE(from.name);
        BreakFixture f;
        from.reach(f);
        // Taken before stop(), because a break cut off by it must leave the counters as they were.
        const auto counters = f.timer->statistics.get();
        f.timer->stop();
        f.timer->start();
        EXPECT_EQ(f.state(), "counting(1200)");
        EXPECT_EQ(f.loop.pendingTimers(), 1u);
        EXPECT_EQ(f.timer->statistics.get(), counters);
    }
}

TEST(BreakTimer, OperationsOutsideTheirStateChangeNothing)
{
    std::vector<TransitionCase> cases;
    // Of the states used here, counting and active have a tick that shows in the extra second:
    // 1195 becomes 1194 and 15 becomes 14. Idle, paused and snoozed keep their text. The names are
    // compared through std::string because comparing two const char pointers would compare
    // addresses.
    const auto unchanged = [](const FromState& from) {
        // One more second in the from-state, as its own timer makes it.
        const std::string later = from.name == std::string("counting") ? "counting(1194)"
                                  : from.name == std::string("active") ? "active(14)"
                                                                       : from.described;
        return later;
    };
    // start() on a timer that is under way must neither restart the countdown nor add a second
    // timer. Idle is left out, as starting from there is a real transition.
    for (const auto& from : {kCounting, kActive, kPaused, kSnoozed})
        cases.push_back({from, kStartTrigger, {}, from.timers, unchanged(from)});
    // skipBreak() and snooze() act on a running break alone; elsewhere they must not touch the
    // counters either, or a statistics event would appear.
    for (const auto& from : {kIdle, kCounting, kPaused, kSnoozed}) {
        cases.push_back({from, kSkipTrigger, {}, from.timers, unchanged(from)});
        cases.push_back({from, kSnoozeTrigger, {}, from.timers, unchanged(from)});
    }
    // A new interval waits for the next countdown outside counting.
    for (const auto& from : {kActive, kPaused, kSnoozed, kIdle})
        cases.push_back({from, kIntervalTo30, {}, from.timers, unchanged(from)});
    // A break runs to its end whatever the meeting detector says; without the setting the
    // countdown ignores meetings.
    cases.push_back({kActive,
                     {"tick in a meeting",
                      [](BreakFixture& f) {
                          meetingStarts(f);
                          f.loop.advance(1);
                      }},
                     {"active(14)"},
                     1,
                     "active(13)"});
    // The same meeting as in the table's pausing case, but with the setting off the tick counts
    // down from 1195 to 1194.
    cases.push_back({kCounting,
                     {"tick in a meeting, suspending off",
                      [](BreakFixture& f) {
                          f.settings->suspendDuringMeetings = false;
                          meetingStarts(f);
                          f.loop.advance(1);
                      }},
                     {"counting(1194)"},
                     1,
                     "counting(1193)"});
    runTransitionCases(cases);
}

TEST(BreakTimer, FirstCycleTimeline)
{
    BreakFixture f;
    f.timer->start();
    // 1200 seconds of countdown, 20 of break, and one more to show that the next countdown ticks.
    f.loop.advance(1221);

    std::vector<std::string> expected{BreakFixture::at(0, "counting(1200)")};
    // The last round gives counting(0) at second 1200, the same second in which the break begins.
    for (int tick = 1; tick <= 1200; ++tick)
        expected.push_back(BreakFixture::at(tick, "counting(" + std::to_string(1200 - tick) + ")"));
    // A 20-second break shows 21 states: 20 down to 0.
    for (int remaining = 20; remaining >= 0; --remaining)
        expected.push_back(BreakFixture::at(1220 - remaining, "active(" + std::to_string(remaining) + ")"));
    // The countdown fills indexes 0 to 1200 with its 1201 entries and active(20) sits at 1201, so
    // the announcement goes in at 1202. It comes after the state is published: an observer that
    // reads the state finds the break already active.
    expected.insert(expected.begin() + 1202, BreakFixture::at(1200, "QuiloBreakDidStart"));
    // All four share second 1220 with active(0); there is no idle gap between the break and the
    // next countdown.
    for (const char* end :
         {"statistics 1/1/0/0 20s", "saved 1/1/0/0 20s", "QuiloBreakDidEnd", "counting(1200)"})
        expected.push_back(BreakFixture::at(1220, end));
    expected.push_back(BreakFixture::at(1221, "counting(1199)"));
    EXPECT_EQ(f.events, expected);

    // One break in total, one completed, none skipped or snoozed, 20 seconds of break time.
    EXPECT_EQ(f.timer->statistics.get(), (BreakStatistics{1, 1, 0, 0, 20.0}));
    EXPECT_FALSE(f.timer->currentSession().has_value());
}

TEST(BreakTimer, SnoozeAtTenEndsAtFivePast)
{
    BreakFixture f;
    f.runToBreak();
    // The times expected below rest on the break beginning exactly at ten.
    ASSERT_EQ(test::clockText(f.loop.now()), "10:00:00");
    f.events.clear();

    f.timer->snooze(5);
    // 300 seconds of snooze and one tick more. The end of the snooze leads to a full countdown,
    // not straight back into the break.
    f.loop.advance(301);
    EXPECT_EQ(f.events, (std::vector<std::string>{
                            "10:00:00 statistics 1/0/0/1 0s",
                            "10:00:00 saved 1/0/0/1 0s",
                            "10:00:00 QuiloBreakDidEnd",
                            "10:00:00 snoozed(10:05:00)",
                            "10:05:00 counting(1200)",
                            "10:05:01 counting(1199)",
                        }));
    EXPECT_EQ(f.timer->state.get(), BreakState::counting(1199));
}

TEST(BreakTimer, NewIntervalRestartsTheCountdownOneTurnLater)
{
    BreakFixture f;
    f.timer->start();
    // Leaves three seconds, so the old countdown would reach its break within the four seconds
    // that follow the change if it were still running.
    f.loop.advance(1197);
    f.events.clear();

    f.settings->breakIntervalMinutes = 30;
    // Delivered on the next turn, so the store already holds the new value when it is read.
    EXPECT_EQ(f.state(), "counting(3)");
    f.loop.advance(4);
    // The old countdown is gone: no break at 10:00:00, the new one ticks from the restart.
    EXPECT_EQ(f.events, (std::vector<std::string>{
                            "09:59:57 counting(1800)",
                            "09:59:58 counting(1799)",
                            "09:59:59 counting(1798)",
                            "10:00:00 counting(1797)",
                            "10:00:01 counting(1796)",
                        }));
}

TEST(BreakTimer, MeetingHoldsTheCountdownAndItsEndResumesItOnBothDetectionPaths)
{
    BreakFixture f;
    const RunningApplication zoom{101, "us.zoom.xos", "Zoom", false};
    const RunningApplication terminal{102, "org.gnome.Terminal", "Terminal", false};
    // Without monitoring neither the activations nor the poll would reach the detector; the other
    // tests bypass both by calling it directly.
    f.meetings->startMonitoring();
    f.timer->start();
    // The half second puts the next activations between two ticks, which separates what happens at
    // once from what waits for a tick. Ten ticks have passed, so 1190 seconds are left.
    f.loop.advance(10.5);

    // Happens at 10.5 s; the tick at 11 s sees it and pauses without taking a second off.
    f.sim.workspace.activate(zoom);
    f.loop.advance(10); // paused at the first tick after the meeting began, nothing after
    // Happens at 20.5 s, logged as 09:40:20. The ticks now fall on the half seconds, down to 1187
    // at 23.5 s.
    f.sim.workspace.activate(terminal);
    f.loop.advance(3); // resumes at once from 1190, ticking on its own second
    f.sim.workspace.activate(zoom);
    f.loop.advance(1);
    // Zoom quits without an activation report: the poll (every 5 s) ends the meeting silently.
    f.sim.workspace.terminate(101);
    // The pause came at 24.5 s and the poll runs at 25 s, so the countdown resumes there with
    // 1187. Five ticks follow up to 30 s and end at 1182.
    f.loop.advance(6);

    // Skips the initial counting(1200) and the ten ticks down to 1190.
    EXPECT_EQ(std::vector<std::string>(f.events.begin() + 11, f.events.end()), (std::vector<std::string>{
                                                                                   "09:40:11 paused(meeting)",
                                                                                   "09:40:20 counting(1190)",
                                                                                   "09:40:21 counting(1189)",
                                                                                   "09:40:22 counting(1188)",
                                                                                   "09:40:23 counting(1187)",
                                                                                   "09:40:24 paused(meeting)",
                                                                                   "09:40:25 counting(1187)",
                                                                                   "09:40:26 counting(1186)",
                                                                                   "09:40:27 counting(1185)",
                                                                                   "09:40:28 counting(1184)",
                                                                                   "09:40:29 counting(1183)",
                                                                                   "09:40:30 counting(1182)",
                                                                               }));
}

TEST(BreakTimer, ObserversCallingBackDuringTheNotificationsLeaveOneConsistentState)
{
    {
        SCOPED_TRACE("skip while the start is announced");
        BreakFixture f;
        // The skip runs inside the timer's own announcement, while the code that begins the break
        // is still on the stack. It must not go on afterwards to set up a break that is already
        // over. The variable s is declared after f and so is destroyed before the fixture its
        // lambda refers to.
        auto s = f.center.addObserver(BreakTimer::didStartNotification,
                                      [&](const Notification&) { f.timer->skipBreak(); });
        f.runToBreak();
        EXPECT_EQ(f.state(), "counting(1200)");
        EXPECT_EQ(f.loop.pendingTimers(), 1u); // the countdown only, no break timer
        f.loop.advance(1);
        EXPECT_EQ(f.state(), "counting(1199)");
        EXPECT_EQ(f.timer->statistics.get().skippedBreaks, 1);
    }
    {
        SCOPED_TRACE("stop while the end is announced");
        BreakFixture f;
        // The end is announced before the next countdown begins, so a stop() made here has to
        // prevent that countdown; otherwise the timer would run on after being stopped.
        auto s = f.center.addObserver(BreakTimer::didEndNotification,
                                      [&](const Notification&) { f.timer->stop(); });
        f.runToBreak();
        f.timer->skipBreak();
        EXPECT_EQ(f.state(), "idle");
        EXPECT_EQ(f.loop.pendingTimers(), 0u);
    }
    {
        SCOPED_TRACE("skip and snooze while the end is announced");
        BreakFixture f;
        // By the time the end is announced the break is over and counted. Both calls must find no
        // break to act on, or one break would be counted up to three times.
        auto s = f.center.addObserver(BreakTimer::didEndNotification, [&](const Notification&) {
            f.timer->skipBreak();
            f.timer->snooze(5);
        });
        f.runToBreak();
        f.events.clear();
        // One total and one skipped break: the nested calls add no counters, no second
        // announcement and no snooze.
        f.timer->skipBreak();
        EXPECT_EQ(f.texts(), (std::vector<std::string>{"statistics 1/0/1/0 0s", "saved 1/0/1/0 0s",
                                                       "QuiloBreakDidEnd", "counting(1200)"}));
        EXPECT_EQ(f.loop.pendingTimers(), 1u);
    }
}

TEST(BreakTimer, PendingIntervalChangeIsDroppedWithTheTimer)
{
    BreakFixture f;
    f.timer->start();
    f.settings->breakIntervalMinutes = 30;
    // Destroys the timer between the change of the setting and its delivery, which is still posted
    // in the loop.
    f.timer.reset();
    // Long enough for the posted change and for a tick left behind to run; neither may reach the
    // destroyed timer or start a new one.
    f.loop.advance(2);
    EXPECT_EQ(f.loop.pendingTimers(), 0u);
}

TEST(BreakTimer, StatisticsSurviveARestartOverTheSameStorage)
{
    BreakFixture f;
    f.runToBreak();
    f.loop.advance(20); // completed
    // The next countdown began in the very second the break ended, so a full interval leads
    // exactly to the second break.
    f.loop.advance(1200);
    f.timer->skipBreak();
    f.loop.advance(1200);
    f.timer->snooze(5);
    // Three breaks, one for each way of ending. The 20 seconds come from the completed one, as the
    // others ended in the second they began.
    const BreakStatistics expected{3, 1, 1, 1, 20.0};
    ASSERT_EQ(f.timer->statistics.get(), expected);

    // Stored as JSON bytes under the statistics key.
    const auto& stored = f.storage->values().at(BreakTimer::statisticsKey);
    ASSERT_TRUE(std::holds_alternative<Data>(stored));
    EXPECT_EQ(BreakStatistics::fromJson(std::get<Data>(stored).bytes), expected);

    // The counters come back from the storage; the state does not, and the timer waits for
    // start().
    f.restart();
    EXPECT_EQ(f.timer->statistics.get(), expected);
    EXPECT_EQ(f.state(), "idle");
}

TEST(BreakTimer, StoredStatisticsLoadAsDecodedAndBadOnesStayUntilTheNextBreakEnds)
{
    const auto data = [](std::string text) { return DefaultsValue(Data{std::move(text)}); };
    struct Case {
        const char* name;
        // Without a value the key is absent from the storage, which is not the same as an empty
        // value under it.
        std::optional<DefaultsValue> stored;
        BreakStatistics loaded;
    };
    const std::string valid =
        R"({"totalBreaks":3,"completedBreaks":1,"skippedBreaks":1,"snoozedBreaks":1,"totalBreakTime":20.5})";
    // Decoding is all or nothing: one missing or mistyped member gives zero for all five, even if
    // the other four could be read. The container is less strict, as JSON held in a text value
    // loads like JSON held in bytes.
    const std::vector<Case> cases{
        {"missing", std::nullopt, {}},
        {"valid", data(valid), {3, 1, 1, 1, 20.5}},
        {"valid, written as text by hand", DefaultsValue(valid), {3, 1, 1, 1, 20.5}},
        {"truncated", data(valid.substr(0, 40)), {}},
        {"empty", data(""), {}},
        {"a member missing",
         data(R"({"totalBreaks":3,"completedBreaks":1,"skippedBreaks":1,"totalBreakTime":2})"),
         {}},
        {"counter as a string",
         data(
             R"({"totalBreaks":"3","completedBreaks":1,"skippedBreaks":1,"snoozedBreaks":1,"totalBreakTime":2})"),
         {}},
        {"counter with a fraction",
         data(
             R"({"totalBreaks":3.5,"completedBreaks":1,"skippedBreaks":1,"snoozedBreaks":1,"totalBreakTime":2})"),
         {}},
        {"not an object", data("[3,1,1,1,2]"), {}},
        {"an integer instead of data", DefaultsValue(std::int64_t{7}), {}},
        {"a boolean instead of data", DefaultsValue(true), {}},
        // Negative counters have the right types: they load as stored and counting goes on.
        {"negative",
         data(
             R"({"totalBreaks":-4,"completedBreaks":-1,"skippedBreaks":-2,"snoozedBreaks":-1,"totalBreakTime":-9})"),
         {-4, -1, -2, -1, -9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DefaultsDictionary stored;
        if (c.stored)
            stored[BreakTimer::statisticsKey] = *c.stored;
        BreakFixture f(stored);
        EXPECT_EQ(f.timer->statistics.get(), c.loaded);
        // Loading writes nothing back.
        EXPECT_EQ(f.storage->values(), stored);

        // A stored value that cannot be decoded is replaced here, when the first break ends and
        // the counters are saved.
        f.runToBreak();
        f.timer->skipBreak();
        // Counting goes on from what was loaded: -4 total and -2 skipped become -3 and -1, while
        // an undecodable value gives 1 and 1. The break time stays, since a skipped break adds
        // none.
        BreakStatistics after = c.loaded;
        after.totalBreaks += 1;
        after.skippedBreaks += 1;
        EXPECT_EQ(f.timer->statistics.get(), after);
        // The save writes bytes whatever type was there before, be it text, an integer or a
        // boolean.
        const auto* bytes = std::get_if<Data>(&f.storage->values().at(BreakTimer::statisticsKey));
        ASSERT_NE(bytes, nullptr);
        EXPECT_EQ(BreakStatistics::fromJson(bytes->bytes), after);
    }
}

TEST(BreakTimer, CountersAtTheTopOfTheRangeSaturate)
{
    constexpr auto top = std::numeric_limits<std::int64_t>::max();
    // The break time is a floating-point number away from any limit, so it keeps adding: 1 + 20 =
    // 21.
    const BreakStatistics full{top, top, top, top, 1.0};
    BreakFixture f({{BreakTimer::statisticsKey, Data{full.toJson()}}});
    // The three breaks end in the three different ways, so each counter is asked to go beyond its
    // maximum at least once and the total three times. A plain signed addition would overflow
    // there.
    f.runToBreak();
    f.loop.advance(20);
    f.loop.advance(1200);
    f.timer->skipBreak();
    f.loop.advance(1200);
    f.timer->snooze(5);
    EXPECT_EQ(f.timer->statistics.get(), (BreakStatistics{top, top, top, top, 21.0}));
}

TEST(BreakTimer, StoredIntervalsAndDurationsOutOfRangeAreClamped)
{
    constexpr auto top = std::numeric_limits<std::int64_t>::max();
    constexpr auto bottom = std::numeric_limits<std::int64_t>::min();
    struct Case {
        std::int64_t intervalMinutes;
        std::int64_t durationSeconds;
        double countdown;
        double breakLength;
    };
    // Intervals are held to 1 to 1440 minutes and durations to 1 to 3600 seconds. The rows take
    // both limits, the values next to them and the ends of the integer type, where 60 times the
    // minutes would no longer fit: 1441 minutes give 1440 * 60 = 86400 seconds.
    const std::vector<Case> cases{
        {20, 20, 1200, 20},        {1, 1, 60, 1},           {0, 0, 60, 1},
        {-5, -20, 60, 1},          {bottom, bottom, 60, 1}, {1440, 3600, 86400, 3600},
        {1441, 3601, 86400, 3600}, {top, top, 86400, 3600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.intervalMinutes) + " min, " + std::to_string(c.durationSeconds) + " s");
        BreakFixture f;
        f.settings->breakIntervalMinutes = c.intervalMinutes;
        f.settings->breakDurationSeconds = c.durationSeconds;
        // Delivers the changes while the timer is idle, so none is left to restart the countdown
        // after start().
        f.loop.runPosted();
        f.timer->start();
        EXPECT_EQ(f.timer->state.get(), BreakState::counting(c.countdown));
        // Advancing by the expected length checks that the clamped value drives the ticks and is
        // not merely shown.
        f.loop.advance(c.countdown);
        EXPECT_EQ(f.timer->state.get(), BreakState::active(c.breakLength));
        EXPECT_EQ(f.timer->breakDurationSeconds(), c.breakLength);
        f.loop.advance(c.breakLength);
        EXPECT_EQ(f.timer->state.get(), BreakState::counting(c.countdown));
        EXPECT_EQ(f.timer->statistics.get().completedBreaks, 1);
    }
}

TEST(BreakTimer, ZeroIntervalAndDurationGiveAMinuteOfCountdownAndAOneTickBreak)
{
    BreakFixture f;
    f.settings->breakIntervalMinutes = 0;
    f.settings->breakDurationSeconds = 0;
    f.loop.runPosted();
    f.timer->start();
    // 60 seconds of countdown, one of break and one tick of the next countdown.
    f.loop.advance(62);

    std::vector<std::string> expected{BreakFixture::at(0, "counting(60)")};
    for (int tick = 1; tick <= 60; ++tick)
        expected.push_back(BreakFixture::at(tick, "counting(" + std::to_string(60 - tick) + ")"));
    // The break shows its length of one second first and reaches zero a tick later, so even the
    // shortest break is announced, completed and counted with 1 s.
    for (const char* start : {"active(1)", "QuiloBreakDidStart"})
        expected.push_back(BreakFixture::at(60, start));
    for (const char* end :
         {"active(0)", "statistics 1/1/0/0 1s", "saved 1/1/0/0 1s", "QuiloBreakDidEnd", "counting(60)"})
        expected.push_back(BreakFixture::at(61, end));
    expected.push_back(BreakFixture::at(62, "counting(59)"));
    EXPECT_EQ(f.events, expected);
}

TEST(BreakTimer, SnoozeMinutesOutOfRangeAreClamped)
{
    struct Case {
        int minutes;
        double seconds;
    };
    // The lower limit is zero here, not one as for the interval, and the upper one is a day. The
    // largest int times 60 would not fit an int, so the limit must hold before any such product.
    for (const Case& c : {Case{0, 0}, Case{-3, 0}, Case{std::numeric_limits<int>::max(), 86400},
                          Case{std::numeric_limits<int>::min(), 0}}) {
        SCOPED_TRACE(c.minutes);
        BreakFixture f;
        f.runToBreak();
        // Read before the call, as the end of the snooze is counted from this moment.
        const TimePoint now = f.loop.now();
        f.timer->snooze(c.minutes);
        EXPECT_EQ(f.timer->state.get(), BreakState::snoozed(now + Seconds(c.seconds)));
        // A timer due now still fires on a later turn, never inside snooze().
        f.loop.advance(c.seconds + 0.01);
        EXPECT_EQ(f.timer->state.get(), BreakState::counting(1200));
    }
}

} // namespace
} // namespace quilo

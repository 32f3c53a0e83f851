// SPDX-License-Identifier: GPL-3.0-or-later
// The heads-up before a break: when it is shown on the virtual clock, what it says, and what its
// actions do to the break it announces.
#include "breaks/BreakHeadsUp.h"

#include "BreakFixture.h"
#include "breaks/NotificationService.h"

#include <gtest/gtest.h>

namespace quilo {
namespace {

using test::BreakFixture;

// A 20-minute countdown with 20-second breaks, started at 09:40:00: the break is due at 10:00:00.
struct HeadsUpFixture : BreakFixture {
    explicit HeadsUpFixture(bool enabled = true, std::int64_t seconds = 30)
    {
        settings->breakHeadsUpEnabled = enabled;
        settings->breakHeadsUpSeconds = seconds;
    }
    // The times at which a heads-up was shown, with its title.
    std::vector<std::string> headsUps() const
    {
        std::vector<std::string> result;
        for (const auto& [time, request] : presentedAt)
            result.push_back(time + " " + request.title);
        return result;
    }
    // Advances second by second, noting every notification presented.
    void advance(double seconds)
    {
        for (int i = 0; i < static_cast<int>(seconds); ++i) {
            loop.advance(1);
            note();
        }
    }
    void note()
    {
        const auto& presented = sim.userNotifications.presented();
        while (presentedAt.size() < presented.size())
            presentedAt.emplace_back(test::clockText(loop.now()), presented[presentedAt.size()]);
    }
    void respond(const std::string& identifier, const std::string& action)
    {
        sim.userNotifications.respond({identifier, action});
        loop.runPosted();
    }
    std::string lastIdentifier() const { return sim.userNotifications.presented().back().identifier; }

    BreakHeadsUp headsUp{*settings, *timer, *away, *meetings, *calls, sim.userNotifications, loop};
    NotificationService service{sim.userNotifications, *timer, &headsUp};
    std::vector<std::pair<std::string, NotificationRequest>> presentedAt;
};

TEST(BreakHeadsUp, ShownTheChosenSecondsBeforeEachBreakInTheBreakReminderCategory)
{
    HeadsUpFixture f;
    f.timer->start();
    f.advance(1200 + 20 + 1200);
    EXPECT_EQ(f.headsUps(), (std::vector<std::string>{"09:59:30 Break in 30 seconds",
                                                      // The next countdown began at 10:00:20.
                                                      "10:19:50 Break in 30 seconds"}));
    const NotificationRequest& request = f.presentedAt[0].second;
    EXPECT_EQ(request.categoryIdentifier, "BREAK_REMINDER") << "so that Skip and Snooze come with it";
    EXPECT_EQ(request.body, "Look away from the screen for 20 seconds.");
    EXPECT_TRUE(BreakHeadsUp::isHeadsUp(request.identifier));
    EXPECT_NE(request.identifier, f.presentedAt[1].second.identifier);
}

TEST(BreakHeadsUp, ItIsOneWakeUpOfItsOwnAndKeepsTheCountdownAsleep)
{
    HeadsUpFixture f;
    f.stopLogging(); // nobody watches the seconds: the countdown sleeps until the break
    const auto before = f.loop.firedTimers();
    f.timer->start();
    f.loop.advance(1169.5);
    EXPECT_TRUE(f.sim.userNotifications.presented().empty());
    f.loop.advance(1);
    ASSERT_EQ(f.sim.userNotifications.presented().size(), 1u);
    EXPECT_EQ(f.sim.userNotifications.presented()[0].title, "Break in 30 seconds");
    EXPECT_EQ(f.loop.firedTimers() - before, 1u) << "the heads-up alone";
    f.loop.advance(30);
    EXPECT_EQ(f.state(), "active(20)");
    EXPECT_EQ(f.loop.firedTimers() - before, 2u) << "and the break";
}

TEST(BreakHeadsUp, TheLeadIsClampedAndNothingIsShownWhenOff)
{
    struct Case {
        bool enabled;
        std::int64_t seconds;
        std::vector<std::string> shown;
    };
    for (const Case& c : {
             Case{false, 30, {}},
             Case{true, 0, {"09:59:55 Break in 5 seconds"}},
             Case{true, -40, {"09:59:55 Break in 5 seconds"}},
             Case{true, 120, {"09:58:00 Break in 2 minutes"}},
             Case{true, 90, {"09:58:30 Break in 90 seconds"}},
             Case{true, 99999, {"09:50:00 Break in 10 minutes"}},
         }) {
        SCOPED_TRACE((c.enabled ? "on, " : "off, ") + std::to_string(c.seconds) + " s");
        HeadsUpFixture f(c.enabled, c.seconds);
        f.timer->start();
        f.advance(1200);
        EXPECT_EQ(f.headsUps(), c.shown);
    }
}

TEST(BreakHeadsUp, ItsActionsActOnTheBreakItAnnounced)
{
    struct Case {
        std::string name;
        std::string action;
        double respondAt; // seconds after the start; the heads-up is at 1170, the break at 1200
        bool earlierHeadsUp;
        std::string state;
        std::string statistics; // total/completed/skipped/snoozed
    };
    for (const Case& c : {
             Case{"skip before the break", "SKIP_BREAK", 1180, false, "counting(1200)", "1/0/1/0 0s"},
             Case{"snooze before the break", "SNOOZE_BREAK", 1180, false, "snoozed(10:04:40)", "1/0/0/1 0s"},
             Case{"skip once it began", "SKIP_BREAK", 1205, false, "counting(1200)", "1/0/1/0 0s"},
             Case{"snooze once it began", "SNOOZE_BREAK", 1205, false, "snoozed(10:05:05)", "1/0/0/1 0s"},
             Case{"clicking the notification itself", notificationAction::defaultAction, 1180, false,
                  "counting(20)", "0/0/0/0 0s"},
             Case{"a heads-up whose break is over", "SKIP_BREAK", 1220 + 1190, true, "counting(10)",
                  "1/1/0/0 20s"},
         }) {
        SCOPED_TRACE(c.name);
        HeadsUpFixture f;
        f.timer->start();
        f.advance(1171);
        ASSERT_EQ(f.sim.userNotifications.presented().size(), 1u);
        const std::string first = f.lastIdentifier();
        f.advance(c.respondAt - 1171);
        f.respond(c.earlierHeadsUp ? first : f.lastIdentifier(), c.action);
        EXPECT_EQ(f.state(), c.state);
        EXPECT_EQ(test::describe(f.timer->statistics.get()), c.statistics);
    }
}

TEST(BreakHeadsUp, NoneForAnAbsentUserOrAHeldCountdown)
{
    {
        SCOPED_TRACE("idle since 09:55: away before the heads-up, no break, nothing shown");
        HeadsUpFixture f;
        f.sim.idleMonitor.setAvailable(true);
        f.timer->start();
        for (int i = 0; i < 900; ++i) {
            f.sim.idleMonitor.input();
            f.advance(1);
        }
        f.advance(600);
        EXPECT_EQ(f.state(), "paused(away)");
        EXPECT_TRUE(f.headsUps().empty());
    }
    {
        SCOPED_TRACE("in a meeting: the countdown is held, nothing shown");
        HeadsUpFixture f;
        f.timer->start();
        f.advance(1000);
        f.meetings->checkApp("us.zoom.xos", "Zoom");
        f.advance(600);
        EXPECT_EQ(f.state(), "paused(meeting)");
        EXPECT_TRUE(f.headsUps().empty());
    }
    {
        SCOPED_TRACE("a call starting just before the heads-up: no heads-up for a held countdown");
        HeadsUpFixture f;
        f.timer->start();
        f.advance(1169);
        f.sim.soundRecording.startRecording({.processIdentifier = 8, .name = "Firefox", .binary = "firefox"});
        f.loop.runPosted();
        f.advance(60);
        EXPECT_EQ(f.state(), "paused(call)");
        EXPECT_TRUE(f.headsUps().empty());
    }
}

TEST(BreakHeadsUp, AResumedCountdownShowsItOncePerBreak)
{
    {
        SCOPED_TRACE("a meeting from 09:59:40 to 09:59:50, after the heads-up: not shown again");
        HeadsUpFixture f;
        f.timer->start();
        f.advance(1180);
        f.meetings->checkApp("us.zoom.xos", "Zoom");
        f.advance(10);
        f.meetings->checkApp("org.gnome.Terminal", "Terminal");
        f.advance(30);
        EXPECT_EQ(f.headsUps(), std::vector<std::string>{"09:59:30 Break in 30 seconds"});
        EXPECT_EQ(f.state(), "active(10)");
    }
    {
        SCOPED_TRACE("a meeting from 09:59:20 to 09:59:40, over the moment: the break moves, so does it");
        HeadsUpFixture f;
        f.timer->start();
        f.advance(1160);
        f.meetings->checkApp("us.zoom.xos", "Zoom");
        f.advance(20);
        f.meetings->checkApp("org.gnome.Terminal", "Terminal");
        f.advance(60);
        EXPECT_EQ(f.headsUps(), std::vector<std::string>{"09:59:50 Break in 30 seconds"});
    }
    {
        SCOPED_TRACE("switched on ten seconds before the break: shown at once");
        HeadsUpFixture f(false);
        f.timer->start();
        f.advance(1190);
        f.settings->breakHeadsUpEnabled = true;
        f.loop.advance(0.001); // the platform's shortest timer
        f.note();
        f.advance(20);
        EXPECT_EQ(f.headsUps(), std::vector<std::string>{"09:59:50 Break in 10 seconds"});
    }
    {
        SCOPED_TRACE("a new interval restarts the countdown: the heads-up moves with the break");
        HeadsUpFixture f;
        f.timer->start();
        f.advance(600);
        f.settings->breakIntervalMinutes = 30;
        f.advance(1800);
        EXPECT_EQ(f.headsUps(), std::vector<std::string>{"10:19:30 Break in 30 seconds"});
    }
}

} // namespace
} // namespace quilo

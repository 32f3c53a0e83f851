// SPDX-License-Identifier: GPL-3.0-or-later
#include "breaks/NotificationService.h"

#include "BreakFixture.h"

#include <gtest/gtest.h>

namespace quilo {
namespace {

using test::BreakFixture;

class NotificationFixture : public BreakFixture {
public:
    // Delivers a response and returns how often its completion was called.
    int respond(const std::string& action)
    {
        const auto index = sim.userNotifications.respond({"reminder-1", action});
        loop.runPosted();
        return sim.userNotifications.completions(index);
    }

    NotificationService service{sim.userNotifications, *timer};
};

TEST(NotificationService, CreationRegistersTheBreakReminderCategoryAndBannerWithSound)
{
    NotificationFixture f;
    EXPECT_EQ(f.sim.userNotifications.categoryRegistrations(), 1);
    EXPECT_EQ(f.sim.userNotifications.categories(),
              (std::vector<NotificationCategory>{
                  {"BREAK_REMINDER", {{"SKIP_BREAK", "Skip"}, {"SNOOZE_BREAK", "Snooze 5 min"}}}}));
    EXPECT_EQ(f.sim.userNotifications.foregroundPresentationOptions(),
              (NotificationPresentationOptions{.banner = true, .sound = true}));
    // Nothing asks for permission or shows a notification until told to.
    EXPECT_TRUE(f.sim.userNotifications.authorizationRequests().empty());
    EXPECT_TRUE(f.sim.userNotifications.presented().empty());
}

TEST(NotificationService, AuthorizationAsksForAlertsAndSoundsAndPrintsOnlyAnError)
{
    struct Case {
        bool granted;
        std::optional<PlatformError> error;
        std::string output;
    };
    for (const Case& c : {Case{true, std::nullopt, ""}, Case{false, std::nullopt, ""},
                          Case{false, PlatformError{"No notification service is running", 3},
                               "Notification authorization error: No notification service is running\n"}}) {
        NotificationFixture f;
        f.sim.userNotifications.setAuthorizationAnswer(c.granted, c.error);
        testing::internal::CaptureStdout();
        f.service.requestAuthorization();
        f.loop.runPosted();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output);
        EXPECT_EQ(
            f.sim.userNotifications.authorizationRequests(),
            (std::vector<NotificationAuthorizationOptions>{{.alert = true, .sound = true, .badge = false}}));
    }
}

TEST(NotificationService, ResponsesRouteByExactActionAndAlwaysComplete)
{
    struct Case {
        std::string action;
        bool duringBreak;
        std::string state;
    };
    const std::vector<Case> cases{
        {"SKIP_BREAK", true, "counting(1200)"},
        {"SNOOZE_BREAK", true, "snoozed(10:05:00)"},
        {"SKIP_BREAK", false, "counting(1195)"},
        {"SNOOZE_BREAK", false, "counting(1195)"},
        {notificationAction::defaultAction, true, "active(20)"},
        {notificationAction::dismiss, true, "active(20)"},
        {"skip_break", true, "active(20)"},
        {"SNOOZE_BREAK ", true, "active(20)"},
        {"", true, "active(20)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE('"' + c.action + (c.duringBreak ? "\" during a break" : "\" while counting"));
        NotificationFixture f;
        if (c.duringBreak) {
            f.runToBreak();
        } else {
            f.timer->start();
            f.loop.advance(5);
        }
        EXPECT_EQ(f.respond(c.action), 1);
        EXPECT_EQ(f.state(), c.state);
    }
}

} // namespace
} // namespace quilo

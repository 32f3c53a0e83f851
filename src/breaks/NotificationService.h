// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/Signal.h"
#include "platform/Platform.h"

#include <functional>

namespace quilo {

class BreakHeadsUp;
class BreakTimer;

// Connects the desktop's notifications with the break timer: registers the break-reminder
// category with its two actions, routes the user's choice of an action to the timer, asks for
// permission to notify, and has notifications shown as banners with sound even while this
// application is in front. The heads-up before a break (BreakHeadsUp) posts in the category;
// its actions act on the break it announced, also before that break has begun.
class NotificationService {
public:
    static constexpr const char* categoryIdentifier = "BREAK_REMINDER";
    static constexpr const char* skipActionIdentifier = "SKIP_BREAK";
    static constexpr const char* snoozeActionIdentifier = "SNOOZE_BREAK";
    static constexpr int snoozeMinutes = 5;

    // Sets up the categories at once (setupCategories). Without `headsUp`, responses to a
    // heads-up do nothing.
    NotificationService(UserNotifications& notifications, BreakTimer& breakTimer,
                        BreakHeadsUp* headsUp = nullptr);
    NotificationService(const NotificationService&) = delete;
    NotificationService& operator=(const NotificationService&) = delete;

    // The process-wide service over the current platform and the shared break timer.
    static NotificationService& shared();

    // The one category this application uses, with "Skip" and "Snooze 5 min".
    static NotificationCategory breakReminderCategory();

    // Replaces the registered categories with the break-reminder one, sets the presentation
    // while in front and starts receiving responses.
    void setupCategories();
    // Asks for alerts and sounds (no badge). The answer is not kept; an error asking prints
    // "Notification authorization error: " and its description on standard output.
    void requestAuthorization();
    // Routes a response by its action identifier (exact comparison), then calls `completion`,
    // whatever the identifier was. A response to the current heads-up skips or snoozes the
    // break it announced, before it began (BreakTimer::skipUpcoming, snoozeUpcoming) or while it
    // runs; one to an earlier heads-up, whose break is over, does nothing.
    void handleResponse(const NotificationResponse& response, const std::function<void()>& completion);

private:
    UserNotifications& m_notifications;
    BreakTimer& m_breakTimer;
    BreakHeadsUp* m_headsUp;
    Subscription m_responses;
};

} // namespace quilo

// SPDX-License-Identifier: GPL-3.0-or-later
#include "breaks/NotificationService.h"

#include "breaks/BreakHeadsUp.h"
#include "breaks/BreakTimer.h"

#include <iostream>

namespace quilo {

NotificationService::NotificationService(UserNotifications& notifications, BreakTimer& breakTimer,
                                         BreakHeadsUp* headsUp)
    : m_notifications(notifications), m_breakTimer(breakTimer), m_headsUp(headsUp)
{
    setupCategories();
}

NotificationService& NotificationService::shared()
{
    static auto* instance = new NotificationService(Platform::current().userNotifications,
                                                    BreakTimer::shared(), &BreakHeadsUp::shared());
    return *instance;
}

NotificationCategory NotificationService::breakReminderCategory()
{
    return NotificationCategory{
        categoryIdentifier,
        {NotificationAction{skipActionIdentifier, "Skip"},
         NotificationAction{snoozeActionIdentifier, "Snooze 5 min"}},
    };
}

void NotificationService::setupCategories()
{
    m_notifications.setNotificationCategories({breakReminderCategory()});
    m_notifications.setForegroundPresentationOptions(
        NotificationPresentationOptions{.banner = true, .sound = true});
    // The subscription is a member: no response reaches a service that is gone.
    m_responses = m_notifications.onResponse(
        [this](const NotificationResponse& response, std::function<void()> completion) {
            handleResponse(response, completion);
        });
}

void NotificationService::requestAuthorization()
{
    // The completion needs nothing of this object, so it is safe whenever it arrives.
    m_notifications.requestAuthorization(
        NotificationAuthorizationOptions{.alert = true, .sound = true, .badge = false},
        [](bool, const std::optional<PlatformError>& error) {
            if (error)
                std::cout << "Notification authorization error: " << error->description << std::endl;
        });
}

void NotificationService::handleResponse(const NotificationResponse& response,
                                         const std::function<void()>& completion)
{
    const bool skip = response.actionIdentifier == skipActionIdentifier;
    const bool snooze = response.actionIdentifier == snoozeActionIdentifier;
    if (BreakHeadsUp::isHeadsUp(response.notificationIdentifier)) {
        const bool current = m_headsUp && m_headsUp->isCurrent(response.notificationIdentifier);
        if (current && m_breakTimer.state.get().tag() == BreakState::Tag::counting) {
            if (skip)
                m_breakTimer.skipUpcoming();
            else if (snooze)
                m_breakTimer.snoozeUpcoming(snoozeMinutes);
        } else if (current && skip) {
            m_breakTimer.skipBreak();
        } else if (current && snooze) {
            m_breakTimer.snooze(snoozeMinutes);
        }
    } else if (skip) {
        m_breakTimer.skipBreak();
    } else if (snooze) {
        m_breakTimer.snooze(snoozeMinutes);
    }
    if (completion)
        completion();
}

} // namespace quilo

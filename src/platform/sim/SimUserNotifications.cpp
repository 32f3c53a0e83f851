// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sim/SimUserNotifications.h"

namespace quilo {

std::size_t SimUserNotifications::respond(const NotificationResponse& response)
{
    auto count = std::make_shared<int>(0);
    m_responseLog.push_back(response);
    m_completions.push_back(count);
    m_responses.post(response, [count] { ++*count; });
    return m_responseLog.size() - 1;
}

void SimUserNotifications::setNotificationCategories(std::vector<NotificationCategory> categories)
{
    m_categories = std::move(categories);
    ++m_categoryRegistrations;
}

void SimUserNotifications::requestAuthorization(
    NotificationAuthorizationOptions options,
    std::function<void(bool granted, const std::optional<PlatformError>& error)> completion)
{
    m_requests.push_back(options);
    std::weak_ptr<bool> alive = m_alive;
    m_loop.post([alive, granted = m_granted, error = m_error, completion = std::move(completion)] {
        if (alive.lock() && completion)
            completion(granted, error);
    });
}

Subscription SimUserNotifications::onResponse(
    std::function<void(const NotificationResponse& response, std::function<void()> completion)> observer)
{
    return m_responses.subscribe(std::move(observer));
}

} // namespace quilo

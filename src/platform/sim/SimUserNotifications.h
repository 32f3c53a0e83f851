// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Platform.h"
#include "platform/sim/SimObservers.h"

#include <memory>
#include <optional>
#include <vector>

namespace quilo {

// A notification centre that records what it is asked and delivers scripted answers and user
// responses on the run loop.
class SimUserNotifications : public UserNotifications {
public:
    explicit SimUserNotifications(RunLoop& loop) : m_loop(loop), m_responses(loop) {}

    // Scripting.
    // The answer to every later authorisation request (granted, no error, unless told).
    void setAuthorizationAnswer(bool granted, std::optional<PlatformError> error = std::nullopt)
    {
        m_granted = granted;
        m_error = std::move(error);
    }
    // The user acts on a notification (posted). Returns the index of the response in
    // `responses()`.
    std::size_t respond(const NotificationResponse& response);

    // Records.
    const std::vector<NotificationCategory>& categories() const { return m_categories; }
    int categoryRegistrations() const { return m_categoryRegistrations; }
    std::optional<NotificationPresentationOptions> foregroundPresentationOptions() const
    {
        return m_presentation;
    }
    const std::vector<NotificationAuthorizationOptions>& authorizationRequests() const { return m_requests; }
    const std::vector<NotificationRequest>& presented() const { return m_presented; }
    const std::vector<NotificationResponse>& responses() const { return m_responseLog; }
    // How many times observers called the completion handed with response `index`.
    int completions(std::size_t index) const { return *m_completions.at(index); }

    // UserNotifications
    void setNotificationCategories(std::vector<NotificationCategory> categories) override;
    void setForegroundPresentationOptions(NotificationPresentationOptions options) override
    {
        m_presentation = options;
    }
    void requestAuthorization(
        NotificationAuthorizationOptions options,
        std::function<void(bool granted, const std::optional<PlatformError>& error)> completion) override;
    void present(const NotificationRequest& request) override { m_presented.push_back(request); }
    [[nodiscard]] Subscription onResponse(
        std::function<void(const NotificationResponse& response, std::function<void()> completion)> observer)
        override;

private:
    RunLoop& m_loop;
    SimObservers<const NotificationResponse&, std::function<void()>> m_responses;
    bool m_granted = true;
    std::optional<PlatformError> m_error;
    std::vector<NotificationCategory> m_categories;
    int m_categoryRegistrations = 0;
    std::optional<NotificationPresentationOptions> m_presentation;
    std::vector<NotificationAuthorizationOptions> m_requests;
    std::vector<NotificationRequest> m_presented;
    std::vector<NotificationResponse> m_responseLog;
    std::vector<std::shared_ptr<int>> m_completions;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace quilo

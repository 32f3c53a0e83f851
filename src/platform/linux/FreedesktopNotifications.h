// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/Signal.h"
#include "platform/Platform.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QDBusServiceWatcher;

namespace quilo {

// User notifications through the desktop's notification server (`org.freedesktop.Notifications`
// on the session bus: dunst, mako, GNOME Shell, Plasma, xfce4-notifyd, …).
//
// - Permission is the server's presence: a request asks it for its capabilities; an answer
//   grants, an error (no server, or one that does not answer within the call timeout) is
//   the request's error, with D-Bus's own description of it.
// - A presented notification carries its category's actions as buttons when the server
//   announces the "actions" capability; without it the notification shows text only. The
//   capabilities are asked for before the first notification (and again after the server
//   changes), so a notification presented before any permission request still gets its buttons.
//   Presenting the same request identifier again replaces the earlier notification.
// - Only notifications this object presented produce responses (the ids the server returned for
//   our Notify calls; signals for other applications' notifications are ignored): an action
//   becomes a response with its identifier, a click on the body (the "default" action) a
//   `notificationAction::defaultAction` response, and a close by the user (NotificationClosed,
//   reason 2) a `notificationAction::dismiss` response. An action key we did not offer is
//   ignored, and one notification gives at most one response (servers close a notification
//   after its action; that close is not a second response). Notifications that expire or are
//   closed otherwise give none.
//
// Every call is asynchronous with a timeout, so a server that hangs or errs never blocks the
// main thread; a failed Notify is absorbed (nothing is shown). Needs a running Qt event loop;
// main thread only.
class FreedesktopNotifications : public QObject, public UserNotifications {
    Q_OBJECT

public:
    static constexpr const char* serviceName = "org.freedesktop.Notifications";
    static constexpr const char* objectPath = "/org/freedesktop/Notifications";
    static constexpr const char* interfaceName = "org.freedesktop.Notifications";
    static constexpr int defaultCallTimeoutMs = 10000;

    // `connection` is the session bus (tests pass a private bus).
    explicit FreedesktopNotifications(QDBusConnection connection = QDBusConnection::sessionBus(),
                                      int callTimeoutMs = defaultCallTimeoutMs);
    ~FreedesktopNotifications() override;

    // UserNotifications
    void setNotificationCategories(std::vector<NotificationCategory> categories) override;
    // Nothing to do: servers show notifications whatever application is in front.
    void setForegroundPresentationOptions(NotificationPresentationOptions options) override;
    void requestAuthorization(
        NotificationAuthorizationOptions options,
        std::function<void(bool granted, const std::optional<PlatformError>& error)> completion) override;
    void present(const NotificationRequest& request) override;
    [[nodiscard]] Subscription onResponse(
        std::function<void(const NotificationResponse& response, std::function<void()> completion)> observer)
        override;

private slots:
    void handleActionInvoked(uint id, const QString& actionKey);
    void handleNotificationClosed(uint id, uint reason);
    void handleServerChanged();

private:
    // A notification of ours the server still shows.
    struct Shown {
        std::string identifier;
        QStringList actionKeys; // the keys we offered
    };

    void call(const QString& method, const QVariantList& arguments,
              std::function<void(const QDBusMessage& reply)> done);
    using CapabilityWaiter = std::function<void(const std::optional<PlatformError>& error)>;
    // Asks the server for its capabilities; `done` runs with the error when that failed.
    // Requests made while one is on its way share its answer.
    void fetchCapabilities(CapabilityWaiter done);
    void notify(const NotificationRequest& request);
    void forget(uint id);
    void respond(const std::string& identifier, const std::string& action);

    QDBusConnection m_connection;
    int m_callTimeoutMs;
    QDBusServiceWatcher* m_serverWatcher;
    std::vector<NotificationCategory> m_categories;
    std::optional<QStringList> m_capabilities;
    bool m_capabilitiesPending = false;
    std::vector<CapabilityWaiter> m_capabilityWaiters;
    std::map<uint, Shown> m_shown;                 // by the server's id
    std::map<std::string, uint> m_idsByIdentifier; // for replacing a notification
    Signal<const NotificationResponse&, std::function<void()>> m_responses;
};

} // namespace quilo

// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/FreedesktopNotifications.h"

#include <QDBusError>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QPointer>
#include <QVariantMap>

namespace quilo {
namespace {

// The reasons NotificationClosed gives, as the freedesktop notification protocol numbers them.
constexpr uint closedByUser = 2;
// The key of the action a server invokes when the notification's body is clicked.
constexpr const char* defaultActionKey = "default";
// Notifications a server never reports closed would otherwise accumulate for the whole run.
constexpr std::size_t maxTrackedNotifications = 64;

PlatformError errorFrom(const QDBusError& error)
{
    const QString text = error.message().isEmpty() ? error.name() : error.message();
    return PlatformError{text.toStdString(), static_cast<int>(error.type())};
}

QString qs(const std::string& s)
{
    return QString::fromStdString(s);
}

} // namespace

FreedesktopNotifications::FreedesktopNotifications(QDBusConnection connection, int callTimeoutMs)
    : m_connection(std::move(connection)),
      m_callTimeoutMs(callTimeoutMs),
      m_serverWatcher(new QDBusServiceWatcher(QString::fromLatin1(serviceName), m_connection,
                                              QDBusServiceWatcher::WatchForOwnerChange, this))
{
    // Naming the service makes Qt accept these signals only from the server that owns the
    // name, not from any client that sends a signal with the same path and interface.
    m_connection.connect(QString::fromLatin1(serviceName), QString::fromLatin1(objectPath),
                         QString::fromLatin1(interfaceName), QStringLiteral("ActionInvoked"), this,
                         SLOT(handleActionInvoked(uint, QString)));
    m_connection.connect(QString::fromLatin1(serviceName), QString::fromLatin1(objectPath),
                         QString::fromLatin1(interfaceName), QStringLiteral("NotificationClosed"), this,
                         SLOT(handleNotificationClosed(uint, uint)));
    connect(m_serverWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            &FreedesktopNotifications::handleServerChanged);
}

FreedesktopNotifications::~FreedesktopNotifications() = default;

void FreedesktopNotifications::setNotificationCategories(std::vector<NotificationCategory> categories)
{
    m_categories = std::move(categories);
}

void FreedesktopNotifications::setForegroundPresentationOptions(NotificationPresentationOptions)
{
    // Notification servers show every notification as a banner whichever application is in
    // front; a sound is asked for per notification (NotificationRequest::playsSound).
}

void FreedesktopNotifications::requestAuthorization(
    NotificationAuthorizationOptions,
    std::function<void(bool granted, const std::optional<PlatformError>& error)> completion)
{
    fetchCapabilities([completion = std::move(completion)](const std::optional<PlatformError>& error) {
        if (completion)
            completion(!error, error);
    });
}

void FreedesktopNotifications::present(const NotificationRequest& request)
{
    if (m_capabilities) {
        notify(request);
        return;
    }
    fetchCapabilities([this, request](const std::optional<PlatformError>& error) {
        if (!error)
            notify(request);
    });
}

Subscription FreedesktopNotifications::onResponse(
    std::function<void(const NotificationResponse& response, std::function<void()> completion)> observer)
{
    return m_responses.connect(std::move(observer));
}

void FreedesktopNotifications::call(const QString& method, const QVariantList& arguments,
                                    std::function<void(const QDBusMessage& reply)> done)
{
    auto message = QDBusMessage::createMethodCall(QString::fromLatin1(serviceName), QString::fromLatin1(objectPath),
                                                  QString::fromLatin1(interfaceName), method);
    message.setArguments(arguments);
    // The watcher is our child: if we go first, the answer is dropped with it. The answer always
    // comes from the event loop, also when the call failed at once (no bus).
    auto* watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(message, m_callTimeoutMs), this);
    auto finish = [watcher, done = std::move(done)] {
        watcher->deleteLater();
        done(watcher->reply());
    };
    // A call that failed before it was sent (no bus at all) is finished already, and Qt never
    // signals that; its error is handed over one turn later like any other answer.
    if (watcher->isFinished())
        QMetaObject::invokeMethod(this, std::move(finish), Qt::QueuedConnection);
    else
        connect(watcher, &QDBusPendingCallWatcher::finished, this, std::move(finish));
}

void FreedesktopNotifications::fetchCapabilities(CapabilityWaiter done)
{
    m_capabilityWaiters.push_back(std::move(done));
    if (m_capabilitiesPending)
        return;
    m_capabilitiesPending = true;
    call(QStringLiteral("GetCapabilities"), {}, [this](const QDBusMessage& reply) {
        m_capabilitiesPending = false;
        std::optional<PlatformError> error;
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            m_capabilities = reply.arguments().constFirst().toStringList();
        else if (reply.type() == QDBusMessage::ErrorMessage)
            error = errorFrom(QDBusError(reply));
        else
            error = PlatformError{"The notification server sent an invalid answer", QDBusError::InvalidSignature};
        // A waiter may destroy this object or ask again; run the ones collected so far, from a
        // list of their own.
        QPointer<FreedesktopNotifications> self(this);
        const auto waiters = std::exchange(m_capabilityWaiters, {});
        for (const auto& waiter : waiters) {
            if (!self)
                return;
            waiter(error);
        }
    });
}

void FreedesktopNotifications::notify(const NotificationRequest& request)
{
    const bool serverHasActions = m_capabilities && m_capabilities->contains(QStringLiteral("actions"));
    QStringList actions; // key, label, key, label, …
    if (serverHasActions) {
        for (const auto& category : m_categories) {
            if (category.identifier != request.categoryIdentifier)
                continue;
            for (const auto& action : category.actions)
                actions << qs(action.identifier) << qs(action.title);
        }
    }
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("quilo"));
    if (request.playsSound && m_capabilities && m_capabilities->contains(QStringLiteral("sound")))
        hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));

    uint replaces = 0;
    if (auto it = m_idsByIdentifier.find(request.identifier); it != m_idsByIdentifier.end())
        replaces = it->second;

    QStringList offeredKeys;
    for (qsizetype i = 0; i < actions.size(); i += 2)
        offeredKeys << actions.at(i);

    const QVariantList arguments{
        QStringLiteral("Quilo"), // app_name
        replaces,                // replaces_id
        QString(),               // app_icon: the desktop entry's icon
        qs(request.title),       // summary
        qs(request.body),        // body
        actions,
        hints,
        -1, // expire_timeout: the server's default
    };
    call(QStringLiteral("Notify"), arguments,
         [this, identifier = request.identifier, offeredKeys](const QDBusMessage& reply) {
             // A failed Notify is absorbed: nothing was shown, nothing will answer.
             if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
                 return;
             bool ok = false;
             const uint id = reply.arguments().constFirst().toUInt(&ok);
             if (!ok || id == 0)
                 return;
             if (auto it = m_idsByIdentifier.find(identifier); it != m_idsByIdentifier.end() && it->second != id)
                 m_shown.erase(it->second);
             m_shown[id] = Shown{identifier, offeredKeys};
             m_idsByIdentifier[identifier] = id;
             while (m_shown.size() > maxTrackedNotifications)
                 forget(m_shown.begin()->first);
         });
}

void FreedesktopNotifications::forget(uint id)
{
    auto it = m_shown.find(id);
    if (it == m_shown.end())
        return;
    if (auto byIdentifier = m_idsByIdentifier.find(it->second.identifier);
        byIdentifier != m_idsByIdentifier.end() && byIdentifier->second == id)
        m_idsByIdentifier.erase(byIdentifier);
    m_shown.erase(it);
}

void FreedesktopNotifications::handleActionInvoked(uint id, const QString& actionKey)
{
    auto it = m_shown.find(id);
    if (it == m_shown.end())
        return; // another application's notification, or one already answered
    std::string action;
    if (actionKey == QLatin1String(defaultActionKey))
        action = notificationAction::defaultAction;
    else if (it->second.actionKeys.contains(actionKey))
        action = actionKey.toStdString();
    else
        return;
    const std::string identifier = it->second.identifier;
    forget(id);
    respond(identifier, action);
}

void FreedesktopNotifications::handleNotificationClosed(uint id, uint reason)
{
    auto it = m_shown.find(id);
    if (it == m_shown.end())
        return;
    const std::string identifier = it->second.identifier;
    forget(id);
    if (reason == closedByUser)
        respond(identifier, notificationAction::dismiss);
}

void FreedesktopNotifications::handleServerChanged()
{
    // A new (or no) server: the old one's ids mean nothing now, and the new one may offer
    // different capabilities.
    m_shown.clear();
    m_idsByIdentifier.clear();
    m_capabilities.reset();
}

void FreedesktopNotifications::respond(const std::string& identifier, const std::string& action)
{
    // The server needs no acknowledgement: the completion only tells the observer's caller
    // that it is done.
    m_responses.notify(NotificationResponse{identifier, action}, [] {});
}

} // namespace quilo

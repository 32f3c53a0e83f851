// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/LogindSessionMonitor.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include <time.h>
#include <unistd.h>

#include <algorithm>

namespace quilo {

namespace {

const QString logindService = QStringLiteral("org.freedesktop.login1");
const QString managerPath = QStringLiteral("/org/freedesktop/login1");
const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString sessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
// logind answers at once or not at all; a start must not hang on a wedged one.
constexpr int callTimeoutMs = 2000;

double seconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

} // namespace

double LogindSessionMonitor::secondsAsleepSinceBoot()
{
    return std::max(0.0, seconds(CLOCK_BOOTTIME) - seconds(CLOCK_MONOTONIC));
}

LogindSessionMonitor::LogindSessionMonitor(QString busAddress, SleepClock sleepClock)
    : m_bus(QStringLiteral("quilo-logind-unconnected")), m_sleepClock(std::move(sleepClock))
{
    if (busAddress.isEmpty()) {
        m_bus = QDBusConnection::systemBus();
    } else {
        m_connectionName = QStringLiteral("quilo-logind-%1").arg(reinterpret_cast<quintptr>(this), 0, 16);
        m_bus = QDBusConnection::connectToBus(busAddress, m_connectionName);
    }
    m_asleepAtLastWake = m_sleepClock();
    if (!m_bus.isConnected())
        return;
    m_bus.connect(logindService, managerPath, managerInterface, QStringLiteral("PrepareForSleep"), this,
                  SLOT(prepareForSleep(bool)));
    resolveSession();
}

LogindSessionMonitor::~LogindSessionMonitor()
{
    if (!m_connectionName.isEmpty())
        QDBusConnection::disconnectFromBus(m_connectionName);
}

void LogindSessionMonitor::resolveSession()
{
    // Asked without waiting: the start never hangs on a wedged logind, and the first lock state
    // arrives as a report like every later one.
    QDBusMessage bySession = QDBusMessage::createMethodCall(logindService, managerPath, managerInterface,
                                                            QStringLiteral("GetSession"));
    bySession << QStringLiteral("auto");
    auto* first = new QDBusPendingCallWatcher(m_bus.asyncCall(bySession, callTimeoutMs), this);
    connect(first, &QDBusPendingCallWatcher::finished, this, [this, first] {
        first->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *first;
        if (reply.isValid()) {
            sessionFound(reply.value().path());
            return;
        }
        // Older logind knows no "auto".
        QDBusMessage byPid = QDBusMessage::createMethodCall(logindService, managerPath, managerInterface,
                                                            QStringLiteral("GetSessionByPID"));
        byPid << static_cast<uint>(::getpid());
        auto* second = new QDBusPendingCallWatcher(m_bus.asyncCall(byPid, callTimeoutMs), this);
        connect(second, &QDBusPendingCallWatcher::finished, this, [this, second] {
            second->deleteLater();
            const QDBusPendingReply<QDBusObjectPath> byPidReply = *second;
            if (byPidReply.isValid())
                sessionFound(byPidReply.value().path());
        });
    });
}

void LogindSessionMonitor::sessionFound(const QString& path)
{
    if (path.isEmpty() || !m_sessionPath.isEmpty())
        return;
    m_sessionPath = path;
    m_bus.connect(logindService, m_sessionPath, sessionInterface, QStringLiteral("Lock"), this,
                  SLOT(lockRequested()));
    m_bus.connect(logindService, m_sessionPath, sessionInterface, QStringLiteral("Unlock"), this,
                  SLOT(unlockRequested()));
    m_bus.connect(logindService, m_sessionPath, propertiesInterface, QStringLiteral("PropertiesChanged"),
                  this, SLOT(sessionPropertiesChanged(QString, QVariantMap, QStringList)));

    QDBusMessage get = QDBusMessage::createMethodCall(logindService, m_sessionPath, propertiesInterface,
                                                      QStringLiteral("Get"));
    get << sessionInterface << QStringLiteral("LockedHint");
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(get, callTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        const QDBusPendingReply<QDBusVariant> hint = *watcher;
        if (hint.isValid() && hint.value().variant().typeId() == QMetaType::Bool)
            setLocked(hint.value().variant().toBool());
    });
}

Subscription LogindSessionMonitor::onLockedChanged(std::function<void(bool)> observer)
{
    return m_lockObservers.connect(std::move(observer));
}

Subscription LogindSessionMonitor::onWillSleep(std::function<void()> observer)
{
    return m_sleepObservers.connect(std::move(observer));
}

Subscription LogindSessionMonitor::onDidWake(std::function<void(double)> observer)
{
    return m_wakeObservers.connect(std::move(observer));
}

void LogindSessionMonitor::lockRequested()
{
    setLocked(true);
}

void LogindSessionMonitor::unlockRequested()
{
    setLocked(false);
}

void LogindSessionMonitor::sessionPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                                    const QStringList&)
{
    if (interface != sessionInterface)
        return;
    const auto hint = changed.constFind(QStringLiteral("LockedHint"));
    if (hint != changed.constEnd() && hint->typeId() == QMetaType::Bool)
        setLocked(hint->toBool());
}

void LogindSessionMonitor::setLocked(bool locked)
{
    if (locked == m_locked)
        return;
    m_locked = locked;
    m_lockObservers.notify(locked);
}

void LogindSessionMonitor::prepareForSleep(bool starting)
{
    if (starting) {
        m_sleepObservers.notify();
        return;
    }
    const double asleep = m_sleepClock();
    const double slept = std::max(0.0, asleep - m_asleepAtLastWake);
    m_asleepAtLastWake = asleep;
    m_wakeObservers.notify(slept);
}

} // namespace quilo

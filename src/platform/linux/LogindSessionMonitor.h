// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/Signal.h"
#include "platform/Platform.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace quilo {

// The login session as logind sees it, on the system bus:
//
// - Locked: the session's `LockedHint` property (set by the screen locker, followed through
//   PropertiesChanged), and logind's `Lock` and `Unlock` signals (the requests to the screen
//   locker, which not every locker answers with the hint). Either one switches the state.
// - Sleep: `Manager.PrepareForSleep(true)` before a sleep, `(false)` after it. How long the
//   machine slept is the growth of CLOCK_BOOTTIME over CLOCK_MONOTONIC since the previous wake
//   (or since this monitor was made): the first counts the sleep, the second does not, so the
//   measure holds even when the report of going to sleep is only read after waking.
//
// The session is the caller's (`GetSession("auto")`, else `GetSessionByPID`), asked for at
// creation without waiting; its lock state then arrives as a first report. Without logind (or
// without a session) the monitor is never locked and still reports sleep when the manager
// announces it.
class LogindSessionMonitor final : public QObject, public SessionMonitor {
    Q_OBJECT
public:
    // Seconds the machine has been asleep since boot; replaceable for tests.
    using SleepClock = std::function<double()>;
    static double secondsAsleepSinceBoot();

    // `busAddress` empty: the system bus; otherwise the D-Bus address logind is reached at.
    explicit LogindSessionMonitor(QString busAddress = {}, SleepClock sleepClock = &secondsAsleepSinceBoot);
    ~LogindSessionMonitor() override;

    // The session's object path; empty until (or unless) it was found.
    const QString& sessionPath() const { return m_sessionPath; }

    // SessionMonitor
    bool isLocked() const override { return m_locked; }
    [[nodiscard]] Subscription onLockedChanged(std::function<void(bool)> observer) override;
    [[nodiscard]] Subscription onWillSleep(std::function<void()> observer) override;
    [[nodiscard]] Subscription onDidWake(std::function<void(double)> observer) override;

private slots:
    void lockRequested();
    void unlockRequested();
    void sessionPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                  const QStringList& invalidated);
    void prepareForSleep(bool starting);

private:
    void resolveSession();
    void sessionFound(const QString& path);
    void setLocked(bool locked);

    QDBusConnection m_bus;
    QString m_connectionName;
    SleepClock m_sleepClock;
    double m_asleepAtLastWake = 0;
    QString m_sessionPath;
    bool m_locked = false;
    Signal<bool> m_lockObservers;
    Signal<> m_sleepObservers;
    Signal<double> m_wakeObservers;
};

} // namespace quilo

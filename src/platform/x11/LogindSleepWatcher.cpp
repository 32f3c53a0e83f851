// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/x11/LogindSleepWatcher.h"

#include <QCoreApplication>
#include <QDBusConnection>

namespace quilo {

// The subscription lasts as long as the returned object: Qt drops the D-Bus connection when the
// receiver is destroyed, so the caller must keep the pointer.
std::unique_ptr<LogindSleepWatcher> LogindSleepWatcher::create(std::function<void()> onResume)
{
    if (!QCoreApplication::instance())
        return nullptr;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return nullptr;
    std::unique_ptr<LogindSleepWatcher> watcher(new LogindSleepWatcher(std::move(onResume)));
    // SLOT matches by text at run time, so renaming `prepareForSleep` or changing its bool
    // parameter still compiles but makes this connect fail.
    if (!bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                     QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"),
                     watcher.get(), SLOT(prepareForSleep(bool))))
        return nullptr;
    return watcher;
}

void LogindSleepWatcher::prepareForSleep(bool starting)
{
    if (!starting && m_onResume)
        m_onResume();
}

} // namespace quilo

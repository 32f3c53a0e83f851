// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/Signal.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QObject>

#include <functional>

namespace quilo {

// Whether the desktop offers a tray, asked without Qt's own check. Qt decides once per process
// whether a StatusNotifierItem host exists and never asks again, so asking it before a panel
// that starts late (a login race) would keep the item out of that panel for good. Qt's check is
// therefore left until this one says a tray is there.
//
// A StatusNotifierWatcher that appears on the session bus later is reported; an XEmbed tray that
// appears later is not (it is only found at the next start).
class TrayWatch : public QObject {
    Q_OBJECT

public:
    explicit TrayWatch(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);

    // A StatusNotifierItem host (a watcher with a host registered) or an XEmbed tray manager.
    bool trayAvailable() const;

    // A watcher appeared or a host registered with it. Delivered on the event loop.
    [[nodiscard]] Subscription onTrayAppeared(std::function<void()> observer)
    {
        return m_appeared.connect(std::move(observer));
    }

    static bool statusNotifierHostRegistered(const QDBusConnection& bus);
    static bool xembedTrayPresent();

private Q_SLOTS:
    void announceLater();

private:
    QDBusConnection m_bus;
    QDBusServiceWatcher m_watcher;
    Signal<> m_appeared;
};

}  // namespace quilo

// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/TrayWatch.h"

#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QGuiApplication>
#include <QTimer>

// Last: Xlib's macros (Bool, Status, None) would break the Qt headers above.
#include <X11/Xlib.h>

namespace quilo {
namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");

}  // namespace

TrayWatch::TrayWatch(QDBusConnection bus, QObject* parent)
    : QObject(parent), m_bus(bus),
      m_watcher(watcherService, bus, QDBusServiceWatcher::WatchForRegistration)
{
    connect(&m_watcher, &QDBusServiceWatcher::serviceRegistered, this, &TrayWatch::announceLater);
    // A watcher may exist before its host (the panel's tray) has registered with it.
    m_bus.connect(watcherService, watcherPath, watcherService, QStringLiteral("StatusNotifierHostRegistered"), this,
                  SLOT(announceLater()));
}

bool TrayWatch::trayAvailable() const { return statusNotifierHostRegistered(m_bus) || xembedTrayPresent(); }

void TrayWatch::announceLater()
{
    QTimer::singleShot(0, this, [this] { m_appeared.notify(); });
}

bool TrayWatch::statusNotifierHostRegistered(const QDBusConnection& bus)
{
    if (!bus.isConnected() || !bus.interface())
        return false;
    if (!bus.interface()->isServiceRegistered(watcherService).value())
        return false;
    // The same question Qt asks: a watcher without a host shows nothing.
    QDBusInterface watcher(watcherService, watcherPath, watcherService, bus);
    watcher.setTimeout(2000);
    const QVariant registered = watcher.property("IsStatusNotifierHostRegistered");
    return registered.isValid() && registered.toBool();
}

bool TrayWatch::xembedTrayPresent()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display)
        return false;
    const QByteArray name = "_NET_SYSTEM_TRAY_S" + QByteArray::number(DefaultScreen(display));
    const Atom selection = XInternAtom(display, name.constData(), True);
    return selection != 0 && XGetSelectionOwner(display, selection) != 0;
}

}  // namespace quilo

// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/gnome/MutterBusWatch.h"

#include "platform/gnome/MutterDisplayServer.h"
#include "platform/gnome/MutterNames.h"

namespace quilo {

MutterBusWatch::MutterBusWatch(QDBusConnection bus, MutterDisplayServer& server)
    : m_bus(std::move(bus)), m_server(server),
      m_ownerWatch(mutter::service, m_bus, QDBusServiceWatcher::WatchForOwnerChange)
{
    m_bus.connect(mutter::service, mutter::path, mutter::interface, QStringLiteral("MonitorsChanged"), this,
                  SLOT(monitorsChanged()));
    m_bus.connect(mutter::colorService, mutter::colorPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                  QStringLiteral("PropertiesChanged"), this,
                  SLOT(colorPropertiesChanged(QString, QVariantMap, QStringList)));
    connect(&m_ownerWatch, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) {
                m_server.handleMutterOwnerChanged(!newOwner.isEmpty());
            });
}

MutterBusWatch::~MutterBusWatch()
{
    m_bus.disconnect(mutter::service, mutter::path, mutter::interface, QStringLiteral("MonitorsChanged"),
                     this, SLOT(monitorsChanged()));
    m_bus.disconnect(mutter::colorService, mutter::colorPath,
                     QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"),
                     this, SLOT(colorPropertiesChanged(QString, QVariantMap, QStringList)));
}

void MutterBusWatch::monitorsChanged()
{
    m_server.handleMonitorsChanged();
}

void MutterBusWatch::colorPropertiesChanged(const QString& interface, const QVariantMap&, const QStringList&)
{
    if (interface == mutter::colorInterface)
        m_server.handleColorPropertiesChanged();
}

} // namespace quilo

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

namespace quilo {

class MutterDisplayServer;

// The D-Bus signals the Mutter display server follows (Qt delivers them to slots): Mutter's
// MonitorsChanged, the Night Light properties of GNOME's colour daemon, and Mutter's name
// leaving or coming back.
class MutterBusWatch : public QObject {
    Q_OBJECT
public:
    MutterBusWatch(QDBusConnection bus, MutterDisplayServer& server);
    ~MutterBusWatch() override;

private slots:
    void monitorsChanged();
    void colorPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                const QStringList& invalidated);

private:
    QDBusConnection m_bus;
    MutterDisplayServer& m_server;
    QDBusServiceWatcher m_ownerWatch;
};

} // namespace quilo

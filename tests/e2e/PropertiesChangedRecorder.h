// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <vector>

namespace quilo::test {

// Records org.freedesktop.DBus.Properties.PropertiesChanged from one object of one service,
// as a script watching the application would see them. Signals arrive while the test pumps
// Qt events.
class PropertiesChangedRecorder : public QObject {
    Q_OBJECT

public:
    PropertiesChangedRecorder(QDBusConnection connection, const QString& service, const QString& path);

    // Every changed-properties map received, oldest first.
    const std::vector<QVariantMap>& changes() const { return m_changes; }
    // Whether some signal announced `property` with a value that `matches`.
    template <typename Predicate> bool announced(const QString& property, Predicate matches) const
    {
        for (const auto& change : m_changes) {
            if (auto it = change.find(property); it != change.end() && matches(*it))
                return true;
        }
        return false;
    }
    bool isConnected() const { return m_connected; }

private Q_SLOTS:
    void propertiesChanged(const QString& interface, const QVariantMap& changed,
                           const QStringList& invalidated);

private:
    bool m_connected = false;
    std::vector<QVariantMap> m_changes;
};

} // namespace quilo::test

// SPDX-License-Identifier: GPL-3.0-or-later
#include "PropertiesChangedRecorder.h"

namespace quilo::test {

PropertiesChangedRecorder::PropertiesChangedRecorder(QDBusConnection connection, const QString& service,
                                                     const QString& path)
{
    m_connected = connection.connect(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                     QStringLiteral("PropertiesChanged"), this,
                                     SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
}

void PropertiesChangedRecorder::propertiesChanged(const QString&, const QVariantMap& changed,
                                                  const QStringList&)
{
    m_changes.push_back(changed);
}

} // namespace quilo::test

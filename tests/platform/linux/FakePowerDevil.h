// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FakeDBusService.h"

#include <QString>
#include <QVariant>

#include <map>
#include <vector>

namespace quilo::test {

struct FakeDisplay {
    QString label;
    bool isInternal = false;
    QVariant maxBrightness;
    QVariant brightness;
};

// PowerDevil's org.kde.ScreenBrightness as far as Quilo uses it: the display list, each
// display's properties, and SetBrightnessWithContext, which changes the level and announces it
// with the caller's name and context, as PowerDevil does.
class FakePowerDevil {
public:
    explicit FakePowerDevil(QDBusConnection connection);

    void add(const QString& name, FakeDisplay display);
    void announceAdded(const QString& name);
    // A change someone else made (the keys, Plasma's applet).
    void changeElsewhere(const QString& name, int brightness);

    std::vector<QDBusMessage> sets() const;
    int brightness(const QString& name) { return m_displays[name].brightness.toInt(); }
    FakeDBusService& service() { return m_service; }

private:
    FakeDBusService m_service;
    QStringList m_names;
    std::map<QString, FakeDisplay> m_displays;
};

} // namespace quilo::test

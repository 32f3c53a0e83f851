// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The bus names, objects and interfaces of Mutter's display configuration and idle monitor, and
// of GNOME's colour daemon (Night Light).
namespace quilo::mutter {

inline const QString service = QStringLiteral("org.gnome.Mutter.DisplayConfig");
inline const QString path = QStringLiteral("/org/gnome/Mutter/DisplayConfig");
inline const QString interface = QStringLiteral("org.gnome.Mutter.DisplayConfig");

inline const QString idleService = QStringLiteral("org.gnome.Mutter.IdleMonitor");
inline const QString idlePath = QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core");
inline const QString idleInterface = QStringLiteral("org.gnome.Mutter.IdleMonitor");

inline const QString colorService = QStringLiteral("org.gnome.SettingsDaemon.Color");
inline const QString colorPath = QStringLiteral("/org/gnome/SettingsDaemon/Color");
inline const QString colorInterface = QStringLiteral("org.gnome.SettingsDaemon.Color");

} // namespace quilo::mutter

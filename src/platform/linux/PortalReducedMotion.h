// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/Published.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>

#include <array>
#include <optional>

namespace quilo {

// Whether the desktop asks applications to keep motion to a minimum, from the settings portal
// (org.freedesktop.portal.Settings on the session bus), where each desktop says it its own way:
//   - org.freedesktop.appearance  reduced-motion           1 asks for reduced motion
//   - org.gnome.desktop.interface enable-animations         false turns animations off
//   - org.kde.kdeglobals.KDE      AnimationDurationFactor   0 (instant) turns them off
// Any one of them asking is enough. `reduceMotion` is false until the portal answers, and stays
// false without a portal, for keys it does not have, and for values of a type none of these
// keys has. It follows the portal's SettingChanged signal, accepted only from the portal's own
// name. Every call is asynchronous; the answers arrive from the Qt event loop.
class PortalReducedMotion : public QObject {
    Q_OBJECT

public:
    static constexpr const char* serviceName = "org.freedesktop.portal.Desktop";
    static constexpr const char* objectPath = "/org/freedesktop/portal/desktop";
    static constexpr const char* interfaceName = "org.freedesktop.portal.Settings";

    explicit PortalReducedMotion(QDBusConnection sessionBus, QObject* parent = nullptr);

    // Assigned only when the answer changes.
    Published<bool> reduceMotion{false};
    // Every first read has been answered, or has failed.
    bool hasRead() const { return m_unanswered == 0; }

private slots:
    void settingChanged(const QDBusMessage& message);

private:
    struct Key {
        const char* nameSpace;
        const char* key;
        std::optional<bool> reduces{}; // none: not known (yet), or a value of another type
        bool signalled = false;        // a change arrived: later read answers are older
    };

    void read(Key& key);
    // What one key's value says: reduce or not; none for a value that is not of the key's type.
    static std::optional<bool> reducesMotion(const Key& key, const QVariant& value);
    void update();

    QDBusConnection m_bus;
    int m_unanswered = 0;
    std::array<Key, 3> m_keys{{
        {"org.freedesktop.appearance", "reduced-motion"},
        {"org.gnome.desktop.interface", "enable-animations"},
        {"org.kde.kdeglobals.KDE", "AnimationDurationFactor"},
    }};
};

} // namespace quilo

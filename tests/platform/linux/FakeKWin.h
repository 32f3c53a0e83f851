// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FakeDBusService.h"

#include <QString>

#include <optional>
#include <vector>

namespace quilo::test {

// KWin on the session bus as far as Quilo uses it, recording every call:
// - /KWin: `supportInformation` with "KWin version: <version>";
// - /Effects: the colour-blindness correction effect, which this KWin can run or not, loaded
//   or not (`isEffectSupported`, `isEffectLoaded`, `loadEffect`, `unloadEffect`,
//   `reconfigureEffect`);
// - /Scripting: `loadScript` gives id 4, /Scripting/Script4 runs, `unloadScript` says whether
//   there was a script.
class FakeKWin {
public:
    FakeKWin(QDBusConnection connection, QString version = QStringLiteral("6.3.4"),
             bool effectSupported = true, bool effectLoaded = false);

    // The effect calls other than the questions (load, unload, reconfigure), in order.
    std::vector<QString> effectChanges() const;
    bool effectLoaded() const { return m_effectLoaded; }

    // Calls WindowActivated on Quilo's control interface from `connection` (KWin's own by
    // default); the error's name, empty when it was accepted.
    QString reportWindow(const QVariantList& arguments,
                         std::optional<QDBusConnection> connection = std::nullopt);

    FakeDBusService& service() { return m_service; }

private:
    FakeDBusService m_service;
    bool m_effectLoaded;
    bool m_scriptLoaded = false;
};

} // namespace quilo::test

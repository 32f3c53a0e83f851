// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/linux/FakeDBusService.h"

#include <QDBusConnection>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace quilo::test {

// A StatusNotifierWatcher of a panel that hosts tray items, on the test's private session
// bus: it accepts RegisterStatusNotifierItem, says that a host is registered and remembers
// where each item lives, so the test can click an item as the panel would. Like every
// FakeDBusService it answers on the test's main thread: the test pumps Qt events while it
// waits for a registration.
class FakeStatusNotifierWatcher {
public:
    // Where a registered item can be called.
    struct Item {
        QString service;
        QString path;
    };

    explicit FakeStatusNotifierWatcher(QDBusConnection connection);

    bool ownsName() const { return m_service.ownsName(); }
    const std::vector<Item>& items() const { return m_items; }

    // Calls org.kde.StatusNotifierItem.Activate(x, y) on `item` from `caller` (a connection of
    // its own, as a panel's), waiting for the answer. Empty on success, else the D-Bus error.
    static QString activate(QDBusConnection caller, const Item& item, int x, int y);

private:
    std::optional<QDBusMessage> handle(const QDBusMessage& call);
    QVariant property(const QString& name) const;
    QStringList registeredItems() const;

    FakeDBusService m_service;
    std::vector<Item> m_items;
};

} // namespace quilo::test

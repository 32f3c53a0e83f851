// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FakeDBusService.h"

#include <QDBusConnection>

#include <cstdint>
#include <map>

namespace quilo::test {

// Mutter's org.gnome.Mutter.IdleMonitor on a test bus, with the test playing the user: idle
// watches fire (WatchFired with their id) each time the user has been idle for their interval,
// user-active watches fire once at the next input and are then gone, as in Mutter.
class FakeMutterIdleMonitor {
public:
    explicit FakeMutterIdleMonitor(QDBusConnection connection);

    bool isUp() const { return m_service.ownsName(); }
    FakeDBusService& service() { return m_service; }
    // The idle watches alive now: id → interval in milliseconds.
    const std::map<std::uint32_t, std::uint64_t>& idleWatches() const { return m_idleWatches; }
    std::size_t userActiveWatches() const { return m_activeWatches.size(); }

    // The user has left keyboard and pointer alone for `ms` milliseconds since the last input:
    // every idle watch of at most that interval fires, once per idle period.
    void idleFor(std::uint64_t ms);
    // A key press: the user-active watches fire and go, the idle period ends.
    void input();
    // Fires the watch `id` as Mutter would (also for an id that is not one of its watches).
    void fire(std::uint32_t id);
    void goAway() { m_service.releaseName(); }

private:
    std::optional<QDBusMessage> handle(const QDBusMessage& call);

    FakeDBusService m_service;
    std::uint32_t m_nextId = 1;
    std::uint64_t m_idleMs = 0;
    std::map<std::uint32_t, std::uint64_t> m_idleWatches;
    std::map<std::uint32_t, bool> m_firedThisPeriod;
    std::map<std::uint32_t, bool> m_activeWatches;
};

} // namespace quilo::test

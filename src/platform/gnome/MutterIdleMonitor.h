// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/RunLoop.h"
#include "platform/Platform.h"
#include "platform/common/IdleSpell.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QObject>

#include <cstdint>
#include <memory>
#include <vector>

namespace quilo {

// Idle time from Mutter's org.gnome.Mutter.IdleMonitor (object /org/gnome/Mutter/IdleMonitor/Core)
// on the session bus. Each watch is one idle watch of Mutter's with the threshold as its
// interval (Mutter fires it every time the user has been idle that long) and, once that has
// fired, one user-active watch (fired once, at the next input). Mutter keeps the time; nothing
// here polls or runs a timer. `WatchFired` is taken only from the owner of Mutter's name and
// only for our own watch ids.
//
// Every call is asynchronous, so a hung Mutter never stops the application. When Mutter's name
// changes owner (gnome-shell restarted) the watches are made again on the new Mutter; a watch
// that was idle then waits for the user's next input there. `idleSeconds` is known only while a
// watch is idle (its threshold plus the time since Mutter said so) and is none otherwise.
class MutterIdleMonitor : public QObject, public IdleMonitor {
    Q_OBJECT
public:
    MutterIdleMonitor(QDBusConnection bus, RunLoop& loop);
    ~MutterIdleMonitor() override;

    // IdleMonitor. Unavailable while Mutter's idle monitor is not on the bus.
    bool isAvailable() const override;
    std::optional<double> idleSeconds() const override;
    [[nodiscard]] Subscription watchIdle(double seconds, std::function<void(double)> onIdle,
                                         std::function<void()> onActive) override;

private slots:
    void watchFired(uint id);

private:
    struct Watch {
        std::uint64_t intervalMs = 0;
        std::function<void(double)> onIdle;
        std::function<void()> onActive;
        std::uint32_t idleId = 0;   // Mutter's id of the idle watch; 0 while none (or not yet known)
        std::uint32_t activeId = 0; // of the user-active watch
        IdleSpell spell;
        bool removed = false; // the subscription is gone: ids still to come are removed at once
    };
    // Asks Mutter for the watch's idle watch (and, when idle, its user-active watch).
    void arm(const std::shared_ptr<Watch>& watch);
    void addUserActiveWatch(const std::shared_ptr<Watch>& watch);
    // Sends `method` and hands Mutter's id to `take` (which is not called for a failed call).
    void addWatch(const QString& method, const QVariantList& arguments,
                  std::function<void(std::uint32_t)> take);
    void removeWatch(std::uint32_t id);
    void ownerChanged(const QString& newOwner);

    QDBusConnection m_bus;
    RunLoop& m_loop;
    QDBusServiceWatcher m_ownerWatch;
    bool m_present = false;
    std::uint64_t m_generation = 0; // one more at every change of Mutter's owner
    std::vector<std::shared_ptr<Watch>> m_watches;
    // Guards replies and posted work against a monitor destroyed before they come.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace quilo

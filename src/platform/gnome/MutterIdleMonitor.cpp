// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/gnome/MutterIdleMonitor.h"

#include "platform/gnome/MutterNames.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <algorithm>
#include <cmath>

namespace quilo {

MutterIdleMonitor::MutterIdleMonitor(QDBusConnection bus, RunLoop& loop)
    : m_bus(std::move(bus)), m_loop(loop),
      m_ownerWatch(mutter::idleService, m_bus, QDBusServiceWatcher::WatchForOwnerChange)
{
    // Qt delivers the signal only while its sender owns Mutter's name.
    m_bus.connect(mutter::idleService, mutter::idlePath, mutter::idleInterface, QStringLiteral("WatchFired"),
                  this, SLOT(watchFired(uint)));
    connect(&m_ownerWatch, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) { ownerChanged(newOwner); });
    m_present = m_bus.isConnected() && m_bus.interface() &&
                m_bus.interface()->isServiceRegistered(mutter::idleService).value();
}

MutterIdleMonitor::~MutterIdleMonitor()
{
    *m_alive = false;
    m_bus.disconnect(mutter::idleService, mutter::idlePath, mutter::idleInterface,
                     QStringLiteral("WatchFired"), this, SLOT(watchFired(uint)));
    for (const auto& watch : m_watches) {
        removeWatch(watch->idleId);
        removeWatch(watch->activeId);
    }
}

bool MutterIdleMonitor::isAvailable() const
{
    return m_present && m_bus.isConnected();
}

std::optional<double> MutterIdleMonitor::idleSeconds() const
{
    if (!isAvailable())
        return std::nullopt;
    return longestIdle(m_watches);
}

Subscription MutterIdleMonitor::watchIdle(double seconds, std::function<void(double)> onIdle,
                                          std::function<void()> onActive)
{
    if (!m_bus.isConnected() || !std::isfinite(seconds))
        return {};
    auto watch = std::make_shared<Watch>();
    watch->spell.thresholdSeconds = std::clamp(seconds, 1.0, 1e6);
    watch->intervalMs = static_cast<std::uint64_t>(std::llround(watch->spell.thresholdSeconds * 1000.0));
    watch->onIdle = std::move(onIdle);
    watch->onActive = std::move(onActive);
    m_watches.push_back(watch);
    if (m_present)
        arm(watch);
    std::weak_ptr<bool> alive = m_alive;
    std::weak_ptr<Watch> weak = watch;
    return Subscription([this, alive, weak] {
        auto a = alive.lock();
        auto w = weak.lock();
        if (!a || !*a || !w)
            return;
        w->removed = true;
        removeWatch(std::exchange(w->idleId, 0));
        removeWatch(std::exchange(w->activeId, 0));
        std::erase(m_watches, w);
    });
}

void MutterIdleMonitor::arm(const std::shared_ptr<Watch>& watch)
{
    std::weak_ptr<Watch> weak = watch;
    addWatch(QStringLiteral("AddIdleWatch"), {QVariant::fromValue(qulonglong(watch->intervalMs))},
             [weak](std::uint32_t id) {
                 if (auto w = weak.lock())
                     w->idleId = id;
             });
    if (watch->spell.idle)
        addUserActiveWatch(watch);
}

void MutterIdleMonitor::addUserActiveWatch(const std::shared_ptr<Watch>& watch)
{
    std::weak_ptr<Watch> weak = watch;
    addWatch(QStringLiteral("AddUserActiveWatch"), {}, [weak](std::uint32_t id) {
        if (auto w = weak.lock())
            w->activeId = id;
    });
}

void MutterIdleMonitor::addWatch(const QString& method, const QVariantList& arguments,
                                 std::function<void(std::uint32_t)> take)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(mutter::idleService, mutter::idlePath, mutter::idleInterface, method);
    call.setArguments(arguments);
    auto* pending = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    const std::uint64_t generation = m_generation;
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this, generation, take = std::move(take)](QDBusPendingCallWatcher* reply) {
                reply->deleteLater();
                const QDBusPendingReply<uint> answer = *reply;
                if (answer.isError() || answer.value() == 0)
                    return;
                // An id from a Mutter that has since gone is nobody's; one for a watch removed
                // meanwhile is removed at once (take leaves it alone then).
                if (generation != m_generation)
                    return;
                const std::uint32_t id = answer.value();
                take(id);
                const bool kept = std::ranges::any_of(
                    m_watches, [id](const auto& w) { return w->idleId == id || w->activeId == id; });
                if (!kept)
                    removeWatch(id);
            });
}

void MutterIdleMonitor::removeWatch(std::uint32_t id)
{
    if (id == 0 || !m_present)
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(mutter::idleService, mutter::idlePath,
                                                       mutter::idleInterface, QStringLiteral("RemoveWatch"));
    call.setArguments({QVariant::fromValue(uint(id))});
    m_bus.call(call, QDBus::NoBlock);
}

void MutterIdleMonitor::watchFired(uint id)
{
    if (id == 0)
        return;
    const auto found =
        std::ranges::find_if(m_watches, [id](const auto& w) { return w->idleId == id || w->activeId == id; });
    if (found == m_watches.end())
        return;
    const std::shared_ptr<Watch> watch = *found;
    const bool wentIdle = watch->idleId == id;
    // Mutter fires an idle watch again at every idle period; only a change counts.
    if (wentIdle == watch->spell.idle)
        return;
    watch->spell.change(wentIdle);
    if (wentIdle) {
        addUserActiveWatch(watch);
    } else {
        watch->activeId = 0; // Mutter removes a user-active watch once it has fired
    }
    std::weak_ptr<bool> alive = m_alive;
    std::weak_ptr<Watch> weak = watch;
    m_loop.post([alive, weak, wentIdle] {
        auto a = alive.lock();
        auto w = weak.lock();
        if (!a || !*a || !w || w->removed)
            return;
        if (wentIdle)
            w->onIdle(w->spell.thresholdSeconds);
        else
            w->onActive();
    });
}

void MutterIdleMonitor::ownerChanged(const QString& newOwner)
{
    // The old Mutter's ids mean nothing to a new one (nor to nobody).
    ++m_generation;
    m_present = !newOwner.isEmpty();
    for (const auto& watch : m_watches) {
        watch->idleId = 0;
        watch->activeId = 0;
        if (m_present)
            arm(watch);
    }
}

} // namespace quilo

// SPDX-License-Identifier: GPL-3.0-or-later
#include "FakeMutterIdleMonitor.h"

#include <QDBusError>

namespace quilo::test {

namespace {
const QString idlePath = QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core");
const QString idleInterface = QStringLiteral("org.gnome.Mutter.IdleMonitor");
} // namespace

FakeMutterIdleMonitor::FakeMutterIdleMonitor(QDBusConnection connection)
    : m_service(std::move(connection), QStringLiteral("org.gnome.Mutter.IdleMonitor"))
{
    m_service.handle(idlePath, [this](const QDBusMessage& call) { return handle(call); });
}

std::optional<QDBusMessage> FakeMutterIdleMonitor::handle(const QDBusMessage& call)
{
    const QString member = call.member();
    if (member == QLatin1String("AddIdleWatch") && call.signature() == QLatin1String("t")) {
        const std::uint32_t id = m_nextId++;
        m_idleWatches[id] = call.arguments().at(0).toULongLong();
        return call.createReply(QVariant::fromValue(uint(id)));
    }
    if (member == QLatin1String("AddUserActiveWatch")) {
        const std::uint32_t id = m_nextId++;
        m_activeWatches[id] = true;
        return call.createReply(QVariant::fromValue(uint(id)));
    }
    if (member == QLatin1String("RemoveWatch") && call.signature() == QLatin1String("u")) {
        const auto id = call.arguments().at(0).toUInt();
        m_idleWatches.erase(id);
        m_activeWatches.erase(id);
        return call.createReply();
    }
    if (member == QLatin1String("GetIdletime"))
        return call.createReply(QVariant::fromValue(qulonglong(m_idleMs)));
    return call.createErrorReply(QDBusError::UnknownMethod, member);
}

void FakeMutterIdleMonitor::idleFor(std::uint64_t ms)
{
    m_idleMs = ms;
    for (const auto& [id, interval] : m_idleWatches) {
        if (interval <= ms && !m_firedThisPeriod[id]) {
            m_firedThisPeriod[id] = true;
            fire(id);
        }
    }
}

void FakeMutterIdleMonitor::input()
{
    m_idleMs = 0;
    m_firedThisPeriod.clear();
    const auto active = std::exchange(m_activeWatches, {});
    for (const auto& [id, unused] : active)
        fire(id);
}

void FakeMutterIdleMonitor::fire(std::uint32_t id)
{
    m_service.emitSignal(idlePath, idleInterface, QStringLiteral("WatchFired"),
                         {QVariant::fromValue(uint(id))});
}

} // namespace quilo::test

// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sim/SimIdleMonitor.h"

#include <algorithm>

namespace quilo {

SimIdleMonitor::SimIdleMonitor(RunLoop& loop) : m_loop(loop), m_lastInput(loop.now()) {}

SimIdleMonitor::~SimIdleMonitor() = default;

void SimIdleMonitor::input()
{
    m_lastInput = m_loop.now();
    for (const auto& watch : m_watches) {
        if (watch->idle) {
            watch->idle = false;
            std::weak_ptr<Watch> weak = watch;
            m_loop.post([weak] {
                if (auto w = weak.lock())
                    w->onActive();
            });
        }
        arm(watch);
    }
}

void SimIdleMonitor::setAvailable(bool available)
{
    m_available = available;
    m_lastInput = m_loop.now();
}

std::size_t SimIdleMonitor::watchCount() const
{
    return m_watches.size();
}

std::optional<double> SimIdleMonitor::idleSeconds() const
{
    if (!m_available)
        return std::nullopt;
    return std::max(0.0, secondsBetween(m_lastInput, m_loop.now()));
}

Subscription SimIdleMonitor::watchIdle(double seconds, std::function<void(double)> onIdle,
                                       std::function<void()> onActive)
{
    if (!m_available)
        return {};
    auto watch = std::make_shared<Watch>();
    watch->seconds = std::max(1.0, seconds);
    watch->onIdle = std::move(onIdle);
    watch->onActive = std::move(onActive);
    m_watches.push_back(watch);
    arm(watch);
    std::weak_ptr<bool> alive = m_alive;
    std::weak_ptr<Watch> weak = watch;
    return Subscription([this, alive, weak] {
        auto w = weak.lock();
        if (!alive.lock() || !w)
            return;
        w->alarm.invalidate();
        std::erase(m_watches, w);
    });
}

void SimIdleMonitor::arm(const std::shared_ptr<Watch>& watch)
{
    const double due = std::max(0.0, watch->seconds - secondsBetween(m_lastInput, m_loop.now()));
    std::weak_ptr<Watch> weak = watch;
    watch->alarm = m_loop.schedule(due, false, [this, weak] {
        auto w = weak.lock();
        if (!w || w->idle)
            return;
        w->idle = true;
        w->onIdle(secondsBetween(m_lastInput, m_loop.now()));
    });
}

} // namespace quilo

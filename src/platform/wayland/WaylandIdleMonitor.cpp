// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wayland/WaylandIdleMonitor.h"

#include "platform/wayland/WaylandConnection.h"

#include <ext-idle-notify-v1-client-protocol.h>
#include <idle-client-protocol.h>
#include <wayland-client.h>

#include <algorithm>
#include <cmath>

namespace quilo {
namespace {

using Watch = WaylandIdleMonitor::Watch;

void seatCapabilities(void*, wl_seat*, std::uint32_t) {}
void seatName(void*, wl_seat*, const char*) {}
constexpr wl_seat_listener seatListener{seatCapabilities, seatName};

// The two protocols' events are the same two: gone idle, and back.
template <typename Proxy, bool idle> void report(void* data, Proxy*)
{
    auto& watch = *static_cast<Watch*>(data);
    watch.owner->changed(watch, idle);
}

constexpr ext_idle_notification_v1_listener notificationListener{report<ext_idle_notification_v1, true>,
                                                                 report<ext_idle_notification_v1, false>};
constexpr org_kde_kwin_idle_timeout_listener timeoutListener{report<org_kde_kwin_idle_timeout, true>,
                                                             report<org_kde_kwin_idle_timeout, false>};

} // namespace

WaylandIdleMonitor::WaylandIdleMonitor(WaylandConnection& connection, RunLoop& loop)
    : m_connection(connection), m_loop(loop)
{
    const auto* seat = connection.find(wl_seat_interface.name);
    if (!seat)
        return;
    if (const auto* global = connection.find(ext_idle_notifier_v1_interface.name))
        m_notifier =
            static_cast<ext_idle_notifier_v1*>(connection.bind(*global, &ext_idle_notifier_v1_interface, 1));
    else if (const auto* kwin = connection.find(org_kde_kwin_idle_interface.name))
        m_kwinIdle = static_cast<org_kde_kwin_idle*>(connection.bind(*kwin, &org_kde_kwin_idle_interface, 1));
    if (!m_notifier && !m_kwinIdle)
        return;
    m_seat = static_cast<wl_seat*>(connection.bind(*seat, &wl_seat_interface, 1));
    if (m_seat)
        wl_seat_add_listener(m_seat, &seatListener, this);
}

WaylandIdleMonitor::~WaylandIdleMonitor()
{
    *m_alive = false;
    for (const auto& watch : m_watches)
        destroy(*watch);
    if (m_notifier)
        ext_idle_notifier_v1_destroy(m_notifier);
    if (m_kwinIdle)
        org_kde_kwin_idle_destroy(m_kwinIdle);
    if (m_seat)
        wl_seat_destroy(m_seat);
    m_connection.flush();
}

bool WaylandIdleMonitor::isAvailable() const
{
    return m_seat && (m_notifier || m_kwinIdle) && m_connection.isUsable();
}

std::optional<double> WaylandIdleMonitor::idleSeconds() const
{
    if (!isAvailable())
        return std::nullopt;
    return longestIdle(m_watches);
}

Subscription WaylandIdleMonitor::watchIdle(double seconds, std::function<void(double)> onIdle,
                                           std::function<void()> onActive)
{
    if (!isAvailable() || !std::isfinite(seconds))
        return {};
    auto watch = std::make_shared<Watch>();
    watch->owner = this;
    watch->spell.thresholdSeconds = std::clamp(seconds, 1.0, 1e6);
    watch->onIdle = std::move(onIdle);
    watch->onActive = std::move(onActive);
    const auto timeoutMs = static_cast<std::uint32_t>(std::llround(watch->spell.thresholdSeconds * 1000.0));
    if (m_notifier) {
        watch->notification = ext_idle_notifier_v1_get_idle_notification(m_notifier, timeoutMs, m_seat);
        ext_idle_notification_v1_add_listener(watch->notification, &notificationListener, watch.get());
    } else {
        watch->timeout = org_kde_kwin_idle_get_idle_timeout(m_kwinIdle, m_seat, timeoutMs);
        org_kde_kwin_idle_timeout_add_listener(watch->timeout, &timeoutListener, watch.get());
    }
    m_connection.flush();
    m_watches.push_back(watch);
    std::weak_ptr<bool> alive = m_alive;
    std::weak_ptr<Watch> weak = watch;
    return Subscription([this, alive, weak] {
        auto a = alive.lock();
        auto w = weak.lock();
        if (!a || !*a || !w)
            return;
        destroy(*w);
        m_connection.flush();
        std::erase(m_watches, w);
    });
}

void WaylandIdleMonitor::destroy(Watch& watch)
{
    if (watch.notification)
        ext_idle_notification_v1_destroy(watch.notification);
    if (watch.timeout)
        org_kde_kwin_idle_timeout_release(watch.timeout);
    watch.notification = nullptr;
    watch.timeout = nullptr;
}

void WaylandIdleMonitor::changed(Watch& watch, bool idle)
{
    // Listeners run inside whatever call dispatched the connection: record, and post the report.
    if (watch.spell.idle == idle)
        return;
    watch.spell.change(idle);
    std::weak_ptr<bool> alive = m_alive;
    const auto found = std::ranges::find_if(m_watches, [&watch](const auto& w) { return w.get() == &watch; });
    if (found == m_watches.end())
        return;
    std::weak_ptr<Watch> weak = *found;
    m_loop.post([alive, weak, idle] {
        auto a = alive.lock();
        auto w = weak.lock();
        if (!a || !*a || !w || (!w->notification && !w->timeout))
            return;
        if (idle)
            w->onIdle(w->spell.idleSeconds());
        else
            w->onActive();
    });
}

} // namespace quilo

// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wayland/WaylandConnection.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <wayland-client.h>

#include <algorithm>
#include <cerrno>

namespace quilo {

struct RegistryListener {
    static void global(void* data, wl_registry*, std::uint32_t name, const char* interface,
                       std::uint32_t version)
    {
        static_cast<WaylandConnection*>(data)->added(name, interface, version);
    }
    static void globalRemove(void* data, wl_registry*, std::uint32_t name)
    {
        static_cast<WaylandConnection*>(data)->removed(name);
    }
    static constexpr wl_registry_listener listener{global, globalRemove};
};

WaylandConnection::WaylandConnection(RunLoop& loop, const std::string& socketName) : m_loop(loop)
{
    m_display = wl_display_connect(socketName.empty() ? nullptr : socketName.c_str());
    if (!m_display)
        return;
    m_registry = wl_display_get_registry(m_display);
    wl_registry_add_listener(m_registry, &RegistryListener::listener, this);
    if (!roundtrip())
        return;
    if (QCoreApplication::instance()) {
        m_notifier = std::make_unique<QSocketNotifier>(wl_display_get_fd(m_display), QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { dispatchPending(); });
    }
}

WaylandConnection::~WaylandConnection()
{
    *m_alive = false;
    m_notifier.reset();
    if (!m_display)
        return;
    if (m_registry)
        wl_registry_destroy(m_registry);
    wl_display_disconnect(m_display);
}

const WaylandConnection::Global* WaylandConnection::find(std::string_view interface) const
{
    const auto it = std::ranges::find(m_globals, interface, &Global::interface);
    return it == m_globals.end() ? nullptr : &*it;
}

void* WaylandConnection::bind(const Global& global, const wl_interface* interface, std::uint32_t maxVersion)
{
    if (!isUsable())
        return nullptr;
    return wl_registry_bind(m_registry, global.name, interface, std::min(maxVersion, global.version));
}

Subscription WaylandConnection::onGlobalAdded(std::function<void(const Global&)> observer)
{
    return m_addedObservers.connect(std::move(observer));
}

Subscription WaylandConnection::onGlobalRemoved(std::function<void(std::uint32_t)> observer)
{
    return m_removedObservers.connect(std::move(observer));
}

Subscription WaylandConnection::onConnectionLost(std::function<void()> observer)
{
    return m_lostObservers.connect(std::move(observer));
}

void WaylandConnection::dispatchPending()
{
    if (!isUsable() || m_dispatching)
        return;
    m_dispatching = true;
    // The reading protocol of libwayland: events already queued are dispatched before the
    // socket is read, so that none waits behind a read that finds nothing.
    bool prepared = true;
    while (wl_display_prepare_read(m_display) != 0) {
        if (wl_display_dispatch_pending(m_display) < 0) {
            prepared = false;
            break;
        }
    }
    if (prepared) {
        wl_display_flush(m_display);
        // Reads without blocking: the notifier said there is something, or the compositor hung
        // up (then libwayland records the error).
        wl_display_read_events(m_display);
        if (!checkError())
            wl_display_dispatch_pending(m_display);
    }
    checkError();
    m_dispatching = false;
}

bool WaylandConnection::roundtrip()
{
    if (!isUsable())
        return false;
    wl_display_roundtrip(m_display);
    return !checkError();
}

void WaylandConnection::flush()
{
    if (isUsable() && wl_display_flush(m_display) < 0 && errno != EAGAIN)
        checkError();
}

void WaylandConnection::added(std::uint32_t name, const char* interface, std::uint32_t version)
{
    m_globals.push_back({name, interface, version});
    m_addedObservers.notify(m_globals.back());
}

void WaylandConnection::removed(std::uint32_t name)
{
    std::erase_if(m_globals, [name](const Global& g) { return g.name == name; });
    m_removedObservers.notify(name);
}

bool WaylandConnection::checkError()
{
    if (m_lost)
        return true;
    if (!m_display || wl_display_get_error(m_display) == 0)
        return false;
    m_lost = true;
    if (m_notifier)
        m_notifier->setEnabled(false);
    std::weak_ptr<bool> alive = m_alive;
    m_loop.post([this, alive] {
        if (auto a = alive.lock(); a && *a)
            m_lostObservers.notify();
    });
    return true;
}

} // namespace quilo

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/RunLoop.h"
#include "base/Signal.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QSocketNotifier;
struct wl_display;
struct wl_registry;
struct wl_interface;

namespace quilo {

// One connection to the Wayland compositor of its own, beside the one Qt keeps for the
// windows, shared by every Wayland backend object of the process.
//
// Events: the connection's socket is watched by a QSocketNotifier (when a QCoreApplication
// exists); what arrives is read and dispatched to the protocol objects' listeners from the run
// loop, and also inside `roundtrip`. Listeners may therefore run inside any backend call that
// makes a round trip: they only record what happened and post the work that reaches the
// services to the run loop.
//
// Registry: the globals are kept (interface, name, version) from the first round trip on;
// additions and removals are reported synchronously to the observers, in registration order.
//
// Compositor loss: when the compositor goes away (it quit or crashed) or ends the connection
// with a protocol error, the connection marks itself lost, stops watching the socket, and
// reports once, on the run loop, to the `onConnectionLost` observers. After that every call is
// a no-op and the protocol objects are left alone (they only free client memory).
class WaylandConnection {
public:
    struct Global {
        std::uint32_t name = 0;
        std::string interface;
        std::uint32_t version = 0;
    };

    // Connects to `socketName` (empty: WAYLAND_DISPLAY) and reads the globals (one round
    // trip). Check `isUsable()`.
    explicit WaylandConnection(RunLoop& loop, const std::string& socketName = {});
    ~WaylandConnection();
    WaylandConnection(const WaylandConnection&) = delete;
    WaylandConnection& operator=(const WaylandConnection&) = delete;

    bool isUsable() const { return m_display && !m_lost; }
    bool isLost() const { return m_lost; }
    wl_display* display() const { return m_display; }

    // The present globals, in the order the compositor announced them.
    const std::vector<Global>& globals() const { return m_globals; }
    // The first global of `interface`; null when the compositor offers none.
    const Global* find(std::string_view interface) const;
    // Binds a global at the lower of `maxVersion` and the compositor's version; null when not
    // usable. The caller owns the proxy.
    void* bind(const Global& global, const wl_interface* interface, std::uint32_t maxVersion);

    [[nodiscard]] Subscription onGlobalAdded(std::function<void(const Global&)> observer);
    [[nodiscard]] Subscription onGlobalRemoved(std::function<void(std::uint32_t name)> observer);
    [[nodiscard]] Subscription onConnectionLost(std::function<void()> observer);

    // Reads what has arrived without blocking and dispatches it. Reentrant calls return at once.
    void dispatchPending();
    // Sends every request and waits until the compositor has handled them, dispatching the
    // events that arrive meanwhile. False when the connection is (or just got) lost.
    bool roundtrip();
    // Sends the queued requests without waiting.
    void flush();

private:
    friend struct RegistryListener;
    void added(std::uint32_t name, const char* interface, std::uint32_t version);
    void removed(std::uint32_t name);
    // Marks the connection lost when libwayland has recorded an error on it.
    bool checkError();

    RunLoop& m_loop;
    wl_display* m_display = nullptr;
    wl_registry* m_registry = nullptr;
    std::vector<Global> m_globals;
    bool m_lost = false;
    bool m_dispatching = false;
    std::unique_ptr<QSocketNotifier> m_notifier;
    Signal<const Global&> m_addedObservers;
    Signal<std::uint32_t> m_removedObservers;
    Signal<> m_lostObservers;
    // Guards the posted loss report against a connection destroyed before it runs.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace quilo

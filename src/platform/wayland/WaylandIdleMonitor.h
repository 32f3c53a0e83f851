// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/RunLoop.h"
#include "platform/Platform.h"
#include "platform/common/IdleSpell.h"

#include <memory>
#include <vector>

struct wl_seat;
struct ext_idle_notifier_v1;
struct ext_idle_notification_v1;
struct org_kde_kwin_idle;
struct org_kde_kwin_idle_timeout;

namespace quilo {

class WaylandConnection;

// Idle time from the compositor: ext-idle-notify-v1 (wlroots compositors, KWin 6), else KWin's
// older org_kde_kwin_idle, on the first seat. Each watch is one notification object whose
// timeout is the watch's threshold; the compositor sends "idled" once the seat has had no input
// for that long and "resumed" at the next input, so nothing here polls or runs a timer.
//
// The protocols tell no idle time as such: `idleSeconds` is known only while a watch is idle
// (its threshold plus the time since the compositor said so) and is none otherwise. They also
// count a new notification's timeout from its creation, so a watch made while the user already
// is idle reports after its whole threshold, not at once.
class WaylandIdleMonitor : public IdleMonitor {
public:
    WaylandIdleMonitor(WaylandConnection& connection, RunLoop& loop);
    ~WaylandIdleMonitor() override;
    WaylandIdleMonitor(const WaylandIdleMonitor&) = delete;
    WaylandIdleMonitor& operator=(const WaylandIdleMonitor&) = delete;

    // IdleMonitor. Unavailable without a seat or either protocol, and once the compositor is gone.
    bool isAvailable() const override;
    std::optional<double> idleSeconds() const override;
    [[nodiscard]] Subscription watchIdle(double seconds, std::function<void(double)> onIdle,
                                         std::function<void()> onActive) override;

    // One notification object (public for the protocol listeners).
    struct Watch {
        WaylandIdleMonitor* owner = nullptr;
        std::function<void(double)> onIdle;
        std::function<void()> onActive;
        ext_idle_notification_v1* notification = nullptr;
        org_kde_kwin_idle_timeout* timeout = nullptr;
        IdleSpell spell;
    };
    void changed(Watch& watch, bool idle);

private:
    void destroy(Watch& watch);

    WaylandConnection& m_connection;
    RunLoop& m_loop;
    wl_seat* m_seat = nullptr;
    ext_idle_notifier_v1* m_notifier = nullptr;
    org_kde_kwin_idle* m_kwinIdle = nullptr;
    std::vector<std::shared_ptr<Watch>> m_watches;
    // Guards work posted to the run loop against a monitor destroyed before it runs.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace quilo

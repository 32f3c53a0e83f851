// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Platform.h"
#include "platform/x11/X11Connection.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace quilo {

// Idle time from the X server's SYNC extension: its IDLETIME system counter holds the
// milliseconds since the last input of any device (XTEST input included), and an alarm on it
// wakes this process when the counter crosses a value. Each watch owns one alarm, which flips
// between "counter at least the threshold" (the user went idle) and "counter below 1 ms" (the
// user is back: any input resets the counter to 0). The server keeps the time; nothing here
// polls or runs a timer.
class X11IdleMonitor : public IdleMonitor {
public:
    X11IdleMonitor(X11Connection& connection, RunLoop& loop);
    ~X11IdleMonitor() override;
    X11IdleMonitor(const X11IdleMonitor&) = delete;
    X11IdleMonitor& operator=(const X11IdleMonitor&) = delete;

    // IdleMonitor. Unavailable when the server has no SYNC extension or no IDLETIME counter.
    bool isAvailable() const override;
    std::optional<double> idleSeconds() const override;
    [[nodiscard]] Subscription watchIdle(double seconds, std::function<void(double)> onIdle,
                                         std::function<void()> onActive) override;

private:
    struct Watch {
        std::int64_t thresholdMs = 0;
        std::function<void(double)> onIdle;
        std::function<void()> onActive;
        unsigned long alarm = 0; // XSyncAlarm
        bool idle = false;       // what the alarm waits for next is the return
    };
    // Sets the watch's alarm to wait for the next crossing: idle, or (when idle) the return.
    bool armAlarm(Watch& watch, bool create);
    void handleEvent(_XEvent& event);
    void alarmFired(unsigned long alarm, std::int64_t counterMs, std::int64_t waitedFor);

    X11Connection& m_connection;
    RunLoop& m_loop;
    int m_syncEventBase = -1;
    unsigned long m_idleCounter = 0; // XSyncCounter; 0 when none
    std::vector<std::shared_ptr<Watch>> m_watches;
    Subscription m_eventHandler;
    // Guards work posted to the run loop against a monitor destroyed before it runs.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace quilo

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/RunLoop.h"
#include "platform/Platform.h"
#include "platform/sim/SimObservers.h"

#include <memory>
#include <vector>

namespace quilo {

// Idle time on the run loop's clock. The simulation starts as a session without idle
// information (so services see a user who never leaves); `setAvailable(true)` makes it a
// session that tells, with the user last active then or at the last `input()`. Each watch sets a one-shot
// alarm at that instant plus its threshold, as a display server's idle alarm does, and reports the first
// input after it one turn later.
class SimIdleMonitor : public IdleMonitor {
public:
    explicit SimIdleMonitor(RunLoop& loop);
    ~SimIdleMonitor() override;

    // Scripting.
    // A key press or pointer motion now.
    void input();
    // Set before anything watches.
    void setAvailable(bool available);

    // Records.
    std::size_t watchCount() const;

    // IdleMonitor
    bool isAvailable() const override { return m_available; }
    std::optional<double> idleSeconds() const override;
    [[nodiscard]] Subscription watchIdle(double seconds, std::function<void(double)> onIdle,
                                         std::function<void()> onActive) override;

private:
    struct Watch {
        double seconds = 0;
        std::function<void(double)> onIdle;
        std::function<void()> onActive;
        bool idle = false;
        Timer alarm;
    };
    void arm(const std::shared_ptr<Watch>& watch);

    RunLoop& m_loop;
    bool m_available = false;
    TimePoint m_lastInput;
    std::vector<std::shared_ptr<Watch>> m_watches;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The session's lock and the machine's sleep, as a test switches them; every change reaches the
// observers one turn later. A test sleeping the machine also moves the clock (no timer of a
// sleeping machine fires), then wakes it.
class SimSessionMonitor : public SessionMonitor {
public:
    explicit SimSessionMonitor(RunLoop& loop) : m_locked(loop), m_willSleep(loop), m_didWake(loop) {}

    // Scripting.
    void setLocked(bool locked)
    {
        m_isLocked = locked;
        m_locked.post(locked);
    }
    void sleep() { m_willSleep.post(); }
    void wake(double sleptSeconds) { m_didWake.post(sleptSeconds); }

    // SessionMonitor
    bool isLocked() const override { return m_isLocked; }
    [[nodiscard]] Subscription onLockedChanged(std::function<void(bool)> observer) override
    {
        return m_locked.subscribe(std::move(observer));
    }
    [[nodiscard]] Subscription onWillSleep(std::function<void()> observer) override
    {
        return m_willSleep.subscribe(std::move(observer));
    }
    [[nodiscard]] Subscription onDidWake(std::function<void(double)> observer) override
    {
        return m_didWake.subscribe(std::move(observer));
    }

private:
    bool m_isLocked = false;
    SimObservers<bool> m_locked;
    SimObservers<> m_willSleep;
    SimObservers<double> m_didWake;
};

} // namespace quilo

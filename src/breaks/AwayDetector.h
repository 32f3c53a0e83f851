// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/Published.h"
#include "base/RunLoop.h"
#include "platform/Platform.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace quilo {

class SettingsManager;

// Tells whether the user is away from the screen: idle (no keyboard or pointer input) for at
// least `awayAfterSeconds`, the session locked, or the machine asleep. Every absence has a
// beginning, reported as `awaySince`: the last input for an idle user, the moment of the lock,
// the moment the machine went to sleep. The break timer treats time away as rest.
class AwayDetector {
public:
    // What the setting is clamped to: shorter would call a reader away, longer would never
    // notice anything but the lock.
    static constexpr std::int64_t minimumAwayAfterSeconds = 10;
    static constexpr std::int64_t maximumAwayAfterSeconds = 60 * 60;

    AwayDetector(SettingsManager& settings, IdleMonitor& idleMonitor, SessionMonitor& sessionMonitor,
                 RunLoop& loop);
    ~AwayDetector();
    AwayDetector(const AwayDetector&) = delete;
    AwayDetector& operator=(const AwayDetector&) = delete;

    // The process-wide detector over the current platform.
    static AwayDetector& shared();

    // True from the moment an absence is noticed until the user is back (every reason of it
    // has ended). Every change is published.
    Published<bool> isAway;
    // When the present (or the last) absence began.
    TimePoint awaySince() const { return m_since; }
    // Seconds since `awaySince`, never negative (the wall clock may have been set back).
    double secondsAway() const;
    // How long the absence went on before it was noticed while the clock ran on as usual: an
    // idle user is noticed only after the threshold. Zero for a lock or a sleep.
    double secondsBeforeNoticed() const { return m_secondsBeforeNoticed; }

    // Watches idle time, the lock and sleep; a session locked at this moment is an absence
    // at once. A second call does nothing.
    void startMonitoring();
    // Stops watching; an absence in progress ends without being announced.
    void stopMonitoring();
    // Looks at the idle time now, for a decision that cannot wait for the idle report (a break
    // that is due): a user idle past the threshold is away from this call on. Returns isAway.
    bool checkIdleNow();

    // awayAfterSeconds clamped to [minimumAwayAfterSeconds, maximumAwayAfterSeconds].
    double awayAfterSeconds() const;

private:
    void watchIdle();
    // One reason of absence began at `since`, or (began false) ended.
    void idleChanged(bool idle, TimePoint since);
    void lockChanged(bool locked);
    void willSleep();
    void didWake(double sleptSeconds);
    // `unnoticed`: the reason began before it was reported, with the clock running meanwhile.
    void reconsider(TimePoint reasonBegan, bool unnoticed = false);

    SettingsManager& m_settings;
    IdleMonitor& m_idleMonitor;
    SessionMonitor& m_sessionMonitor;
    RunLoop& m_loop;

    bool m_monitoring = false;
    bool m_idle = false;
    bool m_locked = false;
    bool m_asleep = false;
    TimePoint m_since{};
    double m_secondsBeforeNoticed = 0;

    Subscription m_idleWatch;
    Subscription m_lockObserver;
    Subscription m_sleepObserver;
    Subscription m_wakeObserver;
    Subscription m_thresholdSubscription;
};

} // namespace quilo

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/RunLoop.h"
#include "base/Signal.h"
#include "breaks/BreakRecords.h"
#include "platform/Platform.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quilo {

class AwayDetector;
class BreakTimer;
class CallDetector;
class MeetingDetectorService;
class SettingsManager;

// The heads-up before a break: when `breakHeadsUpEnabled` is on, a desktop notification
// `breakHeadsUpSeconds` before each break, in the break-reminder category, so that its Skip and
// "Snooze 5 min" act on the break it announces (see NotificationService).
//
// The moment comes from the timer's transitions (`phase`): whenever it counts towards a break
// (a new countdown, or one resumed after a pause), the heads-up is one one-shot timer at the
// break's moment less the lead; it never depends on the countdown's seconds, and never keeps
// the timer awake for them. One heads-up per
// break: a countdown resumed after it was shown does not show it again, and one resumed inside
// the lead without it shows it at once. None is shown for a user who is away, nor while the
// countdown is held (paused, or about to be held for a meeting or a call).
class BreakHeadsUp {
public:
    static constexpr std::int64_t minimumSeconds = 5;
    static constexpr std::int64_t maximumSeconds = 10 * 60;
    // Every heads-up's identifier begins with this, followed by a number.
    static constexpr const char* identifierPrefix = "break-heads-up-";

    BreakHeadsUp(SettingsManager& settings, BreakTimer& timer, AwayDetector& away,
                 MeetingDetectorService& meetings, CallDetector& calls, UserNotifications& notifications,
                 RunLoop& loop);
    BreakHeadsUp(const BreakHeadsUp&) = delete;
    BreakHeadsUp& operator=(const BreakHeadsUp&) = delete;

    // The process-wide heads-up over the shared timer and the current platform.
    static BreakHeadsUp& shared();

    // breakHeadsUpSeconds clamped to [minimumSeconds, maximumSeconds].
    double leadSeconds() const;

    // Whether `identifier` is a heads-up's, and the one of the break still to come or running.
    static bool isHeadsUp(const std::string& identifier);
    bool isCurrent(const std::string& identifier) const;

    // "Break in 30 seconds", "Break in 2 minutes".
    static std::string title(double secondsLeft);
    // "Look away from the screen for 20 seconds."
    static std::string body(double breakSeconds);

private:
    void stateChanged(const BreakState& state);
    void schedule();
    void fire();

    SettingsManager& m_settings;
    BreakTimer& m_timer;
    AwayDetector& m_away;
    MeetingDetectorService& m_meetings;
    CallDetector& m_calls;
    UserNotifications& m_notifications;
    RunLoop& m_loop;

    // The moment the break counted towards is due; none while the countdown does not run.
    std::optional<TimePoint> m_breakDue;
    bool m_announced = false; // the heads-up of this break has been shown
    std::string m_current;    // its identifier; empty when none belongs to a break to come or running
    std::uint64_t m_serial = 0;
    Timer m_headsUpTimer;

    Subscription m_stateSubscription;
    Subscription m_enabledSubscription;
    Subscription m_secondsSubscription;
};

} // namespace quilo

// SPDX-License-Identifier: GPL-3.0-or-later
#include "breaks/BreakHeadsUp.h"

#include "breaks/AwayDetector.h"
#include "breaks/BreakTimer.h"
#include "breaks/CallDetector.h"
#include "breaks/MeetingDetectorService.h"
#include "breaks/NotificationService.h"
#include "core/SettingsManager.h"

#include <algorithm>
#include <cmath>

namespace quilo {

namespace {

// "1 second", "45 seconds", "2 minutes", "90 seconds": whole minutes only when exact.
std::string duration(double seconds)
{
    const auto s = static_cast<std::int64_t>(std::max(1.0, std::round(seconds)));
    if (s >= 60 && s % 60 == 0)
        return s == 60 ? "1 minute" : std::to_string(s / 60) + " minutes";
    return s == 1 ? "1 second" : std::to_string(s) + " seconds";
}

// A countdown whose break moment moved by more than this is another countdown (a restart for a
// new interval, seconds given back after an absence), not the same one a tick later.
constexpr double sameMomentTolerance = 1.0;

} // namespace

BreakHeadsUp::BreakHeadsUp(SettingsManager& settings, BreakTimer& timer, AwayDetector& away,
                           MeetingDetectorService& meetings, CallDetector& calls,
                           UserNotifications& notifications, RunLoop& loop)
    : m_settings(settings), m_timer(timer), m_away(away), m_meetings(meetings), m_calls(calls),
      m_notifications(notifications), m_loop(loop)
{
    // The transitions alone: a subscriber of `state` would wake the timer every second.
    m_stateSubscription = m_timer.phase.sink([this](const BreakState& phase) { stateChanged(phase); });
    m_enabledSubscription = m_settings.breakHeadsUpEnabled.changes([this](const bool&) { schedule(); });
    m_secondsSubscription =
        m_settings.breakHeadsUpSeconds.changes([this](const std::int64_t&) { schedule(); });
}

BreakHeadsUp& BreakHeadsUp::shared()
{
    static auto* instance =
        new BreakHeadsUp(SettingsManager::shared(), BreakTimer::shared(), AwayDetector::shared(),
                         MeetingDetectorService::shared(), CallDetector::shared(),
                         Platform::current().userNotifications, RunLoop::main());
    return *instance;
}

double BreakHeadsUp::leadSeconds() const
{
    return static_cast<double>(
        std::clamp(m_settings.breakHeadsUpSeconds.get(), minimumSeconds, maximumSeconds));
}

bool BreakHeadsUp::isHeadsUp(const std::string& identifier)
{
    return identifier.starts_with(identifierPrefix);
}

bool BreakHeadsUp::isCurrent(const std::string& identifier) const
{
    return !m_current.empty() && identifier == m_current;
}

std::string BreakHeadsUp::title(double secondsLeft)
{
    return "Break in " + duration(secondsLeft);
}

std::string BreakHeadsUp::body(double breakSeconds)
{
    return "Look away from the screen for " + duration(breakSeconds) + ".";
}

void BreakHeadsUp::stateChanged(const BreakState& state)
{
    switch (state.tag()) {
    case BreakState::Tag::counting: {
        const TimePoint due = m_loop.now() + Seconds(state.as<BreakState::Counting>()->timeRemaining);
        if (m_breakDue && std::abs(secondsBetween(*m_breakDue, due)) <= sameMomentTolerance)
            return; // the same countdown, one tick on
        m_breakDue = due;
        // A countdown with room for the heads-up announces its break anew (a fresh one, or one
        // that got seconds back); one resumed inside the lead keeps what it had.
        if (secondsBetween(m_loop.now(), due) > leadSeconds()) {
            m_announced = false;
            m_current.clear();
        }
        schedule();
        return;
    }
    case BreakState::Tag::active:
        // The heads-up's actions now act on the running break.
        m_breakDue.reset();
        m_headsUpTimer.invalidate();
        return;
    case BreakState::Tag::paused:
        // The same break is still to come.
        m_breakDue.reset();
        m_headsUpTimer.invalidate();
        return;
    case BreakState::Tag::snoozed:
    case BreakState::Tag::idle:
        m_breakDue.reset();
        m_headsUpTimer.invalidate();
        m_announced = false;
        m_current.clear();
        return;
    }
}

void BreakHeadsUp::schedule()
{
    m_headsUpTimer.invalidate();
    if (!m_settings.breakHeadsUpEnabled.get() || !m_breakDue || m_announced)
        return;
    const double delay = std::max(0.0, secondsBetween(m_loop.now(), *m_breakDue) - leadSeconds());
    m_headsUpTimer = m_loop.schedule(delay, false, [this] { fire(); });
}

void BreakHeadsUp::fire()
{
    m_headsUpTimer.invalidate();
    if (!m_breakDue || m_timer.state.get().tag() != BreakState::Tag::counting ||
        !m_settings.breakHeadsUpEnabled.get())
        return;
    // The countdown's next look at meetings and calls would hold it: no break is coming then.
    if (m_settings.suspendDuringMeetings.get() && (m_meetings.isInMeeting.get() || m_calls.isInCall.get()))
        return;
    // Nobody to tell; a user back inside the lead gets it when the countdown resumes.
    if (m_away.checkIdleNow())
        return;
    m_announced = true;
    m_current = identifierPrefix + std::to_string(++m_serial);
    NotificationRequest request;
    request.identifier = m_current;
    request.title = title(secondsBetween(m_loop.now(), *m_breakDue));
    request.body = body(m_timer.breakDurationSeconds());
    request.categoryIdentifier = NotificationService::categoryIdentifier;
    m_notifications.present(request);
}

} // namespace quilo

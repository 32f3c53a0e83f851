// SPDX-License-Identifier: GPL-3.0-or-later
#include "breaks/BreakTimer.h"

#include "breaks/AwayDetector.h"
#include "breaks/CallDetector.h"
#include "breaks/MeetingDetectorService.h"
#include "core/SettingsManager.h"

#include <algorithm>
#include <limits>

namespace quilo {

namespace {

// Hand-edited counters may already sit at the top of the range; adding must not overflow.
std::int64_t incremented(std::int64_t value)
{
    return value == std::numeric_limits<std::int64_t>::max() ? value : value + 1;
}

} // namespace

BreakTimer::BreakTimer(SettingsManager& settings, MeetingDetectorService& meetingDetector,
                       AwayDetector& awayDetector, CallDetector& callDetector, RunLoop& loop,
                       NotificationCenter& center)
    : state(BreakState::idle()), timeUntilNextBreak(0.0), breakTimeRemaining(0.0), m_settings(settings),
      m_meetingDetector(meetingDetector), m_away(awayDetector), m_calls(callDetector), m_loop(loop),
      m_center(center)
{
    loadStatistics();

    // The new interval is delivered one turn later so that the store holds it when it is read.
    // The first delivery (the current value) is skipped by `changes`.
    m_intervalSubscription = m_settings.breakIntervalMinutes.changes([this](const std::int64_t&) {
        std::weak_ptr<bool> alive = m_alive;
        m_loop.post([this, alive] {
            if (!alive.lock())
                return;
            if (state.get().tag() == BreakState::Tag::counting) {
                m_countdownTimer.invalidate();
                startCounting();
            }
        });
    });

    // Without this the countdown would stay paused for good after the first meeting.
    m_meetingSubscription = m_meetingDetector.isInMeeting.changes([this](const bool& inMeeting) {
        if (!inMeeting && state.get() == BreakState::paused(PauseReason::meeting))
            resumeCounting();
    });

    m_callSubscription = m_calls.isInCall.changes([this](const bool& inCall) {
        if (!inCall && state.get() == BreakState::paused(PauseReason::call))
            resumeCounting();
    });

    m_awaySubscription = m_away.isAway.changes([this](const bool& away) {
        if (away)
            userLeft();
        else
            userReturned();
    });
}

BreakTimer::~BreakTimer() = default;

BreakTimer& BreakTimer::shared()
{
    static auto* instance =
        new BreakTimer(SettingsManager::shared(), MeetingDetectorService::shared(), AwayDetector::shared(),
                       CallDetector::shared(), RunLoop::main(), NotificationCenter::defaultCenter());
    return *instance;
}

double BreakTimer::breakIntervalSeconds() const
{
    const std::int64_t minutes =
        std::clamp(m_settings.breakIntervalMinutes.get(), minimumIntervalMinutes, maximumIntervalMinutes);
    return static_cast<double>(minutes * 60);
}

double BreakTimer::breakDurationSeconds() const
{
    return static_cast<double>(
        std::clamp(m_settings.breakDurationSeconds.get(), minimumDurationSeconds, maximumDurationSeconds));
}

void BreakTimer::start()
{
    if (state.get().tag() != BreakState::Tag::idle)
        return;
    m_away.startMonitoring();
    m_calls.startMonitoring();
    startCounting();
}

void BreakTimer::stop()
{
    stopAllTimers();
    state = BreakState::idle();
    m_away.stopMonitoring();
}

void BreakTimer::startCounting()
{
    timeUntilNextBreak = breakIntervalSeconds();
    resumeCounting();
}

void BreakTimer::resumeCounting()
{
    // Whatever asks for the countdown (a snooze ending, a meeting ending, a fresh start), it
    // does not run for a user who is away.
    if (m_away.isAway.get()) {
        state = BreakState::paused(PauseReason::away);
        return;
    }
    state = BreakState::counting(timeUntilNextBreak.get());
    scheduleCountdown();
}

void BreakTimer::scheduleCountdown()
{
    // A state subscriber may have moved the timer on while `state` was being delivered.
    if (state.get().tag() != BreakState::Tag::counting)
        return;
    m_countdownTimer = m_loop.schedule(tickInterval, true, [this] { countdownTick(); });
}

void BreakTimer::countdownTick()
{
    if (m_settings.suspendDuringMeetings.get() && m_meetingDetector.isInMeeting.get()) {
        stopAllTimers();
        state = BreakState::paused(PauseReason::meeting);
        return;
    }
    if (m_settings.suspendDuringMeetings.get() && m_calls.isInCall.get()) {
        stopAllTimers();
        state = BreakState::paused(PauseReason::call);
        return;
    }
    // Exactly one second per tick, whatever time really passed: a late tick never skips ahead.
    timeUntilNextBreak = timeUntilNextBreak.get() - 1.0;
    state = BreakState::counting(timeUntilNextBreak.get());
    if (timeUntilNextBreak.get() <= 0.0 && state.get().tag() == BreakState::Tag::counting) {
        m_countdownTimer.invalidate();
        // The idle report may still be on its way: a break never begins for a user who is away.
        if (m_away.checkIdleNow()) {
            if (state.get().tag() == BreakState::Tag::counting)
                userLeft();
            return;
        }
        startBreak();
    }
}

void BreakTimer::startBreak()
{
    m_currentSession = BreakSession::begin(m_loop.now());
    const Uuid id = m_currentSession->id;
    breakTimeRemaining = breakDurationSeconds();
    state = BreakState::active(breakTimeRemaining.get());
    m_center.post(didStartNotification);
    // An observer may already have skipped, snoozed or stopped this break.
    if (state.get().tag() != BreakState::Tag::active || !m_currentSession || m_currentSession->id != id)
        return;
    m_breakTimer = m_loop.schedule(tickInterval, true, [this] { breakTick(); });
}

void BreakTimer::breakTick()
{
    breakTimeRemaining = breakTimeRemaining.get() - 1.0;
    state = BreakState::active(breakTimeRemaining.get());
    if (breakTimeRemaining.get() <= 0.0 && state.get().tag() == BreakState::Tag::active)
        completeBreak();
}

void BreakTimer::countEndedBreak(std::int64_t BreakStatistics::*outcome, double breakTime)
{
    BreakStatistics s = statistics.get();
    s.totalBreaks = incremented(s.totalBreaks);
    s.*outcome = incremented(s.*outcome);
    s.totalBreakTime += breakTime;
    statistics = s;
    saveStatistics();
}

void BreakTimer::completeBreak()
{
    if (m_currentSession) {
        // The wall clock may have been set back during the break; a break never lasts less
        // than nothing.
        countEndedBreak(&BreakStatistics::completedBreaks,
                        std::max(0.0, secondsBetween(m_currentSession->startTime, m_loop.now())));
    }
    if (endBreak())
        startCounting();
}

void BreakTimer::skipBreak()
{
    if (state.get().tag() != BreakState::Tag::active || m_ending)
        return;
    if (m_currentSession)
        countEndedBreak(&BreakStatistics::skippedBreaks, 0.0);
    if (endBreak())
        startCounting();
}

void BreakTimer::snooze(int minutes)
{
    if (state.get().tag() != BreakState::Tag::active || m_ending)
        return;
    if (m_currentSession)
        countEndedBreak(&BreakStatistics::snoozedBreaks, 0.0);
    if (!endBreak())
        return;
    const double seconds = static_cast<double>(std::clamp(minutes, 0, maximumSnoozeMinutes)) * 60.0;
    state = BreakState::snoozed(m_loop.now() + Seconds(seconds));
    if (state.get().tag() != BreakState::Tag::snoozed)
        return;
    m_snoozeTimer = m_loop.schedule(seconds, false, [this] {
        m_snoozeTimer.invalidate();
        startCounting();
    });
}

// Returns whether the caller may move on to the next state: false when an observer of the end
// notification stopped the timer meanwhile.
bool BreakTimer::endBreak()
{
    m_breakTimer.invalidate();
    m_currentSession.reset();
    m_ending = true;
    m_center.post(didEndNotification);
    m_ending = false;
    return state.get().tag() == BreakState::Tag::active;
}

void BreakTimer::stopAllTimers()
{
    m_countdownTimer.invalidate();
    m_breakTimer.invalidate();
    m_snoozeTimer.invalidate();
}

void BreakTimer::userLeft()
{
    if (state.get().tag() != BreakState::Tag::counting)
        return;
    // The absence began before it was noticed (an idle user is noticed only after the
    // threshold); the seconds counted down since then were not screen time.
    const double counted = std::max(0.0, breakIntervalSeconds() - timeUntilNextBreak.get());
    m_countdownTimer.invalidate();
    timeUntilNextBreak = timeUntilNextBreak.get() + std::min(m_away.secondsBeforeNoticed(), counted);
    state = BreakState::paused(PauseReason::away);
}

void BreakTimer::userReturned()
{
    const BreakState::Tag tag = state.get().tag();
    if (tag == BreakState::Tag::idle)
        return;
    if (m_away.secondsAway() >= breakDurationSeconds()) {
        // They have had their break.
        if (tag == BreakState::Tag::active) {
            completeBreak();
            return;
        }
        stopAllTimers();
        startCounting();
        return;
    }
    if (state.get() == BreakState::paused(PauseReason::away))
        resumeCounting();
}

void BreakTimer::loadStatistics()
{
    // Anything that does not decode starts from zero; the stored value is left alone until the
    // next break overwrites it.
    const auto data = m_settings.userDefaults().dataForKey(statisticsKey);
    const auto decoded = data ? BreakStatistics::fromJson(data->bytes) : std::nullopt;
    statistics = decoded.value_or(BreakStatistics{});
}

void BreakTimer::saveStatistics()
{
    m_settings.userDefaults().setData(statisticsKey, Data{statistics.get().toJson()});
}

} // namespace quilo

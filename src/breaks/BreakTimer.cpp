// SPDX-License-Identifier: GPL-3.0-or-later
#include "breaks/BreakTimer.h"

#include "breaks/AwayDetector.h"
#include "breaks/CallDetector.h"
#include "breaks/MeetingDetectorService.h"
#include "core/SettingsManager.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quilo {

namespace {

// Hand-edited counters may already sit at the top of the range; adding must not overflow.
std::int64_t incremented(std::int64_t value)
{
    return value == std::numeric_limits<std::int64_t>::max() ? value : value + 1;
}

// A wake-up the platform brings a little early (it rounds to milliseconds) still belongs to the
// second it was set for.
constexpr double kTickSlack = 1e-3;

// The ticks that take `remaining` to 0 or below: a countdown of 1200 s ends on its 1200th.
std::int64_t ticksToZero(double remaining)
{
    if (!(remaining > 0))
        return 1;
    return std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(remaining - 1e-6)));
}

} // namespace

BreakTimer::BreakTimer(SettingsManager& settings, MeetingDetectorService& meetingDetector,
                       AwayDetector& awayDetector, CallDetector& callDetector, RunLoop& loop,
                       NotificationCenter& center)
    : state(BreakState::idle()), phase(BreakState::idle()), timeUntilNextBreak(0.0), breakTimeRemaining(0.0),
      m_settings(settings), m_meetingDetector(meetingDetector), m_away(awayDetector), m_calls(callDetector),
      m_loop(loop), m_center(center)
{
    loadStatistics();

    const auto watched = [this](bool w) { watchedChanged(w); };
    const auto refresh = [this] { catchUp(); };
    state.setDemand(watched, refresh);
    timeUntilNextBreak.setDemand(watched, refresh);
    breakTimeRemaining.setDemand(watched, refresh);
    // A subscriber of a step may itself move the timer on: that is a transition.
    state.setAfterNotify([this](const BreakState& s) {
        if (!(m_stepping && s == m_step))
            phase = s;
    });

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
        else
            replan();
    });

    m_callSubscription = m_calls.isInCall.changes([this](const bool& inCall) {
        if (!inCall && state.get() == BreakState::paused(PauseReason::call))
            resumeCounting();
        else
            replan();
    });

    // A meeting already under way holds the countdown at its next second once the setting is on.
    m_suspendSubscription = m_settings.suspendDuringMeetings.changes([this](const bool&) { replan(); });

    m_awaySubscription = m_away.isAway.changes([this](const bool& away) {
        if (away)
            userLeft();
        else
            userReturned();
    });
}

BreakTimer::~BreakTimer()
{
    // Subscriptions may be cancelled after the timer has gone.
    state.setDemand({}, {});
    timeUntilNextBreak.setDemand({}, {});
    breakTimeRemaining.setDemand({}, {});
    state.setAfterNotify({});
}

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
    m_lastTickAt = m_loop.uptime();
    scheduleCountdownWake();
}

void BreakTimer::scheduleCountdownWake()
{
    const std::int64_t ticks = m_watchedValues > 0 || pauseDue() ? 1 : ticksToZero(timeUntilNextBreak.get());
    m_countdownTimer = wakeAfterTicks(ticks, &BreakTimer::countdownWake);
}

Timer BreakTimer::wakeAfterTicks(std::int64_t ticks, void (BreakTimer::*wake)())
{
    const double delay =
        std::max(0.0, m_lastTickAt + static_cast<double>(ticks) * tickInterval - m_loop.uptime());
    return m_loop.schedule(delay, false, [this, wake] { (this->*wake)(); });
}

void BreakTimer::countdownWake()
{
    // The seconds that went by unseen are counted at once; the last one is a tick proper.
    const std::int64_t elapsed = elapsedTicks();
    if (elapsed > 1)
        stepCountdown(std::min(elapsed - 1, ticksToZero(timeUntilNextBreak.get()) - 1));
    m_lastTickAt += tickInterval;
    countdownTick();
    if (state.get().tag() == BreakState::Tag::counting && !m_countdownTimer.isValid())
        scheduleCountdownWake();
}

std::int64_t BreakTimer::elapsedTicks() const
{
    const double elapsed = (m_loop.uptime() - m_lastTickAt) / tickInterval + kTickSlack;
    return elapsed > 0 ? static_cast<std::int64_t>(std::floor(elapsed)) : 0;
}

void BreakTimer::stepCountdown(std::int64_t ticks)
{
    if (ticks <= 0)
        return;
    m_lastTickAt += static_cast<double>(ticks) * tickInterval;
    timeUntilNextBreak = timeUntilNextBreak.get() - static_cast<double>(ticks);
    publishStep(BreakState::counting(timeUntilNextBreak.get()));
}

void BreakTimer::stepBreak(std::int64_t ticks)
{
    if (ticks <= 0)
        return;
    m_lastTickAt += static_cast<double>(ticks) * tickInterval;
    breakTimeRemaining = breakTimeRemaining.get() - static_cast<double>(ticks);
    publishStep(BreakState::active(breakTimeRemaining.get()));
}

void BreakTimer::publishStep(BreakState step)
{
    m_step = step;
    m_stepping = true;
    state = std::move(step);
    m_stepping = false;
}

void BreakTimer::catchUp()
{
    // Watched, every second comes from its own wake-up, in its turn among the loop's timers: a
    // reader at the very instant of a tick sees it only once its timer has run.
    if (m_catchingUp || m_watchedValues > 0)
        return;
    m_catchingUp = true;
    const BreakState::Tag tag = state.get().tag();
    if (tag == BreakState::Tag::counting && m_countdownTimer.isValid())
        stepCountdown(std::min(elapsedTicks(), ticksToZero(timeUntilNextBreak.get()) - 1));
    else if (tag == BreakState::Tag::active && m_breakTimer.isValid())
        stepBreak(std::min(elapsedTicks(), ticksToZero(breakTimeRemaining.get()) - 1));
    m_catchingUp = false;
}

std::optional<double> BreakTimer::secondsToNextTick() const
{
    const BreakState::Tag tag = state.get().tag();
    if (!(tag == BreakState::Tag::counting && m_countdownTimer.isValid()) &&
        !(tag == BreakState::Tag::active && m_breakTimer.isValid()))
        return std::nullopt;
    const double next = m_lastTickAt + static_cast<double>(elapsedTicks() + 1) * tickInterval;
    return std::max(0.0, next - m_loop.uptime());
}

bool BreakTimer::pauseDue() const
{
    return m_settings.suspendDuringMeetings.get() &&
           (m_meetingDetector.isInMeeting.get() || m_calls.isInCall.get());
}

void BreakTimer::replan()
{
    const BreakState::Tag tag = state.get().tag();
    if (tag == BreakState::Tag::counting && m_countdownTimer.isValid()) {
        catchUp();
        scheduleCountdownWake();
    } else if (tag == BreakState::Tag::active && m_breakTimer.isValid()) {
        catchUp();
        scheduleBreakWake();
    }
}

void BreakTimer::watchedChanged(bool watched)
{
    // The newcomer must not be told of seconds that went by before it came.
    if (watched)
        catchUp();
    m_watchedValues += watched ? 1 : -1;
    replan();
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
    // Exactly one second per tick: the grid, not the time the wake-up came, counts.
    timeUntilNextBreak = timeUntilNextBreak.get() - 1.0;
    publishStep(BreakState::counting(timeUntilNextBreak.get()));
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
    m_lastTickAt = m_loop.uptime();
    scheduleBreakWake();
}

void BreakTimer::scheduleBreakWake()
{
    const std::int64_t ticks = m_watchedValues > 0 ? 1 : ticksToZero(breakTimeRemaining.get());
    m_breakTimer = wakeAfterTicks(ticks, &BreakTimer::breakWake);
}

void BreakTimer::breakWake()
{
    const std::int64_t elapsed = elapsedTicks();
    if (elapsed > 1)
        stepBreak(std::min(elapsed - 1, ticksToZero(breakTimeRemaining.get()) - 1));
    m_lastTickAt += tickInterval;
    breakTick();
    if (state.get().tag() == BreakState::Tag::active && !m_breakTimer.isValid())
        scheduleBreakWake();
}

void BreakTimer::breakTick()
{
    breakTimeRemaining = breakTimeRemaining.get() - 1.0;
    publishStep(BreakState::active(breakTimeRemaining.get()));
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
    if (endBreak())
        snoozeFor(minutes);
}

void BreakTimer::skipUpcoming()
{
    if (state.get().tag() != BreakState::Tag::counting)
        return;
    stopAllTimers();
    countEndedBreak(&BreakStatistics::skippedBreaks, 0.0);
    startCounting();
}

void BreakTimer::snoozeUpcoming(int minutes)
{
    if (state.get().tag() != BreakState::Tag::counting)
        return;
    stopAllTimers();
    countEndedBreak(&BreakStatistics::snoozedBreaks, 0.0);
    snoozeFor(minutes);
}

void BreakTimer::snoozeFor(int minutes)
{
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
    // What is left is kept (a pause resumes from it), so it must be the current second's.
    catchUp();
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

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/NotificationCenter.h"
#include "base/Published.h"
#include "base/RunLoop.h"
#include "breaks/BreakRecords.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace quilo {

class AwayDetector;
class CallDetector;
class MeetingDetectorService;
class SettingsManager;

// The break cycle: count down the configured interval one second at a time, run a break of the
// configured duration, count down again. A break ends completed, skipped or snoozed; every
// ending is counted and the counters are saved at once, so none is lost when the process ends.
// The countdown halts while a meeting application is active or the user is in a call (an
// application of a meeting or a browser records from a microphone, see CallDetector), when the
// user wants that, and resumes where it stopped when the meeting or call ends. Like a meeting,
// a call is looked at on countdown ticks: a break that has begun runs to its end.
//
// Time away from the screen (idle, locked, asleep: see AwayDetector) is rest. While the user is
// away the countdown stands still (the seconds since their last input are given back to it), and
// no break begins. An absence at least as long as a break counts as a break taken: the user
// comes back to a fresh countdown of the full interval (a break running meanwhile ends as
// completed). A shorter absence resumes the countdown where it stood. A break taken this way is
// not counted in the statistics: those count the breaks the timer ran.
//
// Settings are read when they are needed, never cached, and clamped where a stored value would
// make no sense (see breakIntervalSeconds and breakDurationSeconds).
//
// The countdown and the break move one second at a time on a grid that starts when they start,
// but the timer wakes only when something is due: the break, its end, the next second while a
// pause is due at it, or every second while anyone subscribes to `state`, `timeUntilNextBreak`
// or `breakTimeRemaining`. Reading one of those brings it up to the current second first, so
// every reader sees the countdown exact to the second whether or not it woke for it. Those who
// only need to know where the cycle stands subscribe to `phase`, which keeps the timer asleep.
class BreakTimer {
public:
    static constexpr const char* didStartNotification = "QuiloBreakDidStart";
    static constexpr const char* didEndNotification = "QuiloBreakDidEnd";
    static constexpr const char* statisticsKey = "breakStatistics";
    static constexpr double tickInterval = 1.0;

    // Limits applied to what is stored. Another process may write any integer; the interval
    // keeps at least a minute between breaks so the user can reach the settings to fix it.
    static constexpr std::int64_t minimumIntervalMinutes = 1;
    static constexpr std::int64_t maximumIntervalMinutes = 24 * 60;
    static constexpr std::int64_t minimumDurationSeconds = 1;
    static constexpr std::int64_t maximumDurationSeconds = 60 * 60;
    static constexpr int maximumSnoozeMinutes = 24 * 60;

    BreakTimer(SettingsManager& settings, MeetingDetectorService& meetingDetector, AwayDetector& awayDetector,
               CallDetector& callDetector, RunLoop& loop, NotificationCenter& center);
    ~BreakTimer();
    BreakTimer(const BreakTimer&) = delete;
    BreakTimer& operator=(const BreakTimer&) = delete;

    // The process-wide timer over the shared settings and meeting detector.
    static BreakTimer& shared();

    Published<BreakState> state;
    // `state` as the last transition left it: published whenever `state` is, except for the
    // seconds going by (a countdown starting or restarting, a break beginning, a pause, a
    // snooze, idle).
    Published<BreakState> phase;
    // Seconds left in the countdown; kept while paused, so counting resumes from it.
    Published<double> timeUntilNextBreak;
    // Seconds left in the running break.
    Published<double> breakTimeRemaining;
    // Loaded from the defaults domain at creation, saved there at the end of every break.
    Published<BreakStatistics> statistics;

    // From idle, starts watching whether the user is away and a full countdown (paused at once
    // for a user who is away); in any other state does nothing.
    void start();
    // Stops every timer and the away watch and goes idle. No break is counted and nothing is
    // posted.
    void stop();
    // Ends a running break as skipped and starts a full countdown. Only while active.
    void skipBreak();
    // Ends a running break as snoozed; a full countdown starts `minutes` later (clamped to
    // 0 ... maximumSnoozeMinutes). Only while active.
    void snooze(int minutes);
    // The same for the break that is coming (the heads-up's actions): while counting, it is
    // counted as skipped, or snoozed, as if it had begun, and the next countdown starts at once,
    // or `minutes` later. In any other state nothing happens (a break that has begun is ended
    // with skipBreak and snooze).
    void skipUpcoming();
    void snoozeUpcoming(int minutes);

    // Seconds until the countdown or the break next moves by a second; none while neither runs.
    std::optional<double> secondsToNextTick() const;

    // The running break; kept by stop() until the next break replaces it.
    const std::optional<BreakSession>& currentSession() const { return m_currentSession; }

    // breakIntervalMinutes × 60, the minutes clamped to [minimumIntervalMinutes,
    // maximumIntervalMinutes] first (a stored 0 or negative would start a break every second; a
    // huge one would overflow).
    double breakIntervalSeconds() const;
    // breakDurationSeconds clamped to [minimumDurationSeconds, maximumDurationSeconds]: a break
    // always lasts at least one tick, and views dividing by the duration never divide by zero.
    double breakDurationSeconds() const;

private:
    void startCounting();
    void resumeCounting();
    void scheduleCountdown();
    void scheduleCountdownWake();
    // A one-shot timer `ticks` seconds after the grid's last tick.
    Timer wakeAfterTicks(std::int64_t ticks, void (BreakTimer::*wake)());
    void countdownWake();
    void countdownTick();
    void startBreak();
    void scheduleBreakWake();
    void breakWake();
    void breakTick();
    // Brings the running countdown or break up to the current second, never past the second
    // that ends it (that one is the timer's, with its checks).
    void catchUp();
    void stepCountdown(std::int64_t ticks);
    // Publishes a second going by, which is no transition (see `phase`).
    void publishStep(BreakState step);
    void stepBreak(std::int64_t ticks);
    std::int64_t elapsedTicks() const;
    // Whether the next countdown tick may pause it: a meeting or a call, and the setting.
    bool pauseDue() const;
    // After something that decides when the next wake-up falls changed.
    void replan();
    void watchedChanged(bool watched);
    void completeBreak();
    bool endBreak();
    // Snoozed for `minutes` (clamped), then a full countdown.
    void snoozeFor(int minutes);
    void stopAllTimers();
    void userLeft();
    void userReturned();
    void loadStatistics();
    // Counts one ended break under `outcome` (and in the total), adds `breakTime`, saves.
    void countEndedBreak(std::int64_t BreakStatistics::*outcome, double breakTime);
    void saveStatistics();

    SettingsManager& m_settings;
    MeetingDetectorService& m_meetingDetector;
    AwayDetector& m_away;
    CallDetector& m_calls;
    RunLoop& m_loop;
    NotificationCenter& m_center;

    // One-shot wake-ups of the running countdown and break (see the class comment).
    Timer m_countdownTimer;
    Timer m_breakTimer;
    Timer m_snoozeTimer;
    // When (uptime) the running countdown or break last moved, or began: its grid.
    double m_lastTickAt = 0;
    // How many of the three per-second values have subscribers.
    int m_watchedValues = 0;
    bool m_catchingUp = false;
    // While a second going by is published: that value is not a transition.
    bool m_stepping = false;
    BreakState m_step = BreakState::idle();
    std::optional<BreakSession> m_currentSession;
    // True while the end-of-break notification is delivered: the break is already over, so a
    // skip or snooze from an observer must not end (and count) it a second time.
    bool m_ending = false;

    Subscription m_intervalSubscription;
    Subscription m_meetingSubscription;
    Subscription m_awaySubscription;
    Subscription m_callSubscription;
    Subscription m_suspendSubscription;
    // Posted work holds this weakly and does nothing once the timer is gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace quilo

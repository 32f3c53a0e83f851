// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/Calendar.h"
#include "base/Published.h"
#include "base/RunLoop.h"
#include "base/Signal.h"
#include "base/Time.h"
#include "platform/Platform.h"

#include <optional>

namespace quilo {

class LocationService;

// Where the sun stands in the local day, with the progress through a transition window.
class SunPosition {
public:
    enum class Phase {
        sunrise, // inside the sunrise window; progress 0 at its start, 1 at its end
        sunset,  // inside the sunset window
        day,     // between the two windows, or no times known
        night,   // before the sunrise window or after the sunset window
    };

    SunPosition() = default;
    static SunPosition sunrise(double progress) { return SunPosition(Phase::sunrise, progress); }
    static SunPosition sunset(double progress) { return SunPosition(Phase::sunset, progress); }
    static SunPosition day() { return SunPosition(Phase::day, 0); }
    static SunPosition night() { return SunPosition(Phase::night, 0); }

    Phase phase() const { return m_phase; }
    // The transition's progress for `sunrise` and `sunset`; 0 otherwise.
    double progress() const { return m_progress; }

    // Same phase and, inside a transition, the same progress.
    friend bool operator==(const SunPosition& a, const SunPosition& b)
    {
        if (a.m_phase != b.m_phase)
            return false;
        const bool transition = a.m_phase == Phase::sunrise || a.m_phase == Phase::sunset;
        return !transition || a.m_progress == b.m_progress;
    }

private:
    SunPosition(Phase phase, double progress) : m_phase(phase), m_progress(progress) {}

    Phase m_phase = Phase::day;
    double m_progress = 0;
};

// Today's sunrise and sunset, and the present moment classified against them once a minute.
// The times come from the last known location, or are 06:30 and 18:30 without one; they are
// recomputed on the first evaluation of each new local day, and a fresh location is asked for
// every 24 hours.
class ScheduleService {
public:
    // A transition runs from 900 s before the event to 900 s after it.
    static constexpr double transitionHalfWidth = 900;
    static constexpr double transitionWidth = 2 * transitionHalfWidth;
    static constexpr double evaluationInterval = 60;
    static constexpr double locationRefreshInterval = 86400;

    // Subscribes to the location service's fix (the present one included); computes nothing
    // else until `start`.
    ScheduleService(LocationService& locationService, RunLoop& loop, const Calendar& calendar);
    ScheduleService(const ScheduleService&) = delete;
    ScheduleService& operator=(const ScheduleService&) = delete;

    static ScheduleService& shared();

    // Computes the first times and starts the one-minute evaluation. Called once at start-up.
    void start();
    // Recomputes the times from `location`, or from the location service's last fix when none
    // is given (the default times when there is none either), then evaluates the position.
    void calculateSunTimes(const std::optional<Location>& location = std::nullopt);
    // Today at 06:30 and 18:30, then evaluates the position.
    void useDefaultTimes();
    // The per-minute evaluation: rolls the times over on a new day, asks for a fresh location
    // every 24 hours and publishes the position (on every evaluation, also when unchanged).
    void updateSunPosition();
    // Asks for a fresh fix when authorised; the next refresh is 24 hours later either way.
    void refreshLocation();

    Published<std::optional<TimePoint>> sunriseTime;
    Published<std::optional<TimePoint>> sunsetTime;
    Published<SunPosition> currentSunPosition{SunPosition::day()};

    std::optional<TimePoint> lastLocationRefresh() const { return m_lastLocationRefresh; }
    std::optional<TimePoint> lastCalculationDate() const { return m_lastCalculationDate; }

    // The position of `now` against one day's times (no times: `day`).
    static SunPosition classify(TimePoint now, std::optional<TimePoint> sunrise,
                                std::optional<TimePoint> sunset);

private:
    LocationService& m_locationService;
    RunLoop& m_loop;
    const Calendar& m_calendar;
    Timer m_updateTimer;
    Subscription m_locationSubscription;
    std::optional<TimePoint> m_lastLocationRefresh;
    std::optional<TimePoint> m_lastCalculationDate;
};

} // namespace quilo

// SPDX-License-Identifier: GPL-3.0-or-later
#include "colour/ScheduleService.h"

#include "colour/LocationService.h"
#include "colour/SunCalculator.h"

namespace quilo {

ScheduleService::ScheduleService(LocationService& locationService, RunLoop& loop, const Calendar& calendar)
    : m_locationService(locationService), m_loop(loop), m_calendar(calendar)
{
    // A fix that arrives replaces whatever times are in use at once; an absent value leaves
    // them alone.
    m_locationSubscription =
        m_locationService.currentLocation.sink([this](const std::optional<Location>& location) {
            if (location)
                calculateSunTimes(location);
        });
}

ScheduleService& ScheduleService::shared()
{
    static Calendar* calendar = new Calendar(RunLoop::main());
    static ScheduleService* instance =
        new ScheduleService(LocationService::shared(), RunLoop::main(), *calendar);
    return *instance;
}

void ScheduleService::start()
{
    const TimePoint now = m_calendar.now();
    m_lastCalculationDate = now;
    m_lastLocationRefresh = now;
    calculateSunTimes();
    // A minute's evaluation does not need to be on the second.
    m_updateTimer = m_loop.schedule(
        evaluationInterval, true, [this] { updateSunPosition(); }, TimerPrecision::coarse);
}

void ScheduleService::calculateSunTimes(const std::optional<Location>& location)
{
    const std::optional<Location> fix = location ? location : m_locationService.currentLocation.get();
    if (!fix) {
        useDefaultTimes();
        return;
    }
    const TimePoint now = m_calendar.now();
    const SunTimes times =
        SunCalculator::calculate(now, fix->latitude, fix->longitude, m_calendar.currentGmtOffsetSeconds());
    sunriseTime = times.sunrise;
    sunsetTime = times.sunset;
    updateSunPosition();
}

void ScheduleService::useDefaultTimes()
{
    const LocalDateTime today = Calendar::components(m_calendar.now());
    sunriseTime = Calendar::date(today.year, today.month, today.day, 6, 30);
    sunsetTime = Calendar::date(today.year, today.month, today.day, 18, 30);
    updateSunPosition();
}

void ScheduleService::updateSunPosition()
{
    const TimePoint now = m_calendar.now();
    if (!m_lastCalculationDate || !Calendar::isSameDay(*m_lastCalculationDate, now)) {
        // Recording the day first makes the evaluation nested in calculateSunTimes skip this
        // step, so a new day recomputes exactly once.
        m_lastCalculationDate = now;
        calculateSunTimes();
    }
    if (m_lastLocationRefresh && secondsBetween(*m_lastLocationRefresh, now) > locationRefreshInterval)
        refreshLocation();
    currentSunPosition = classify(now, sunriseTime.get(), sunsetTime.get());
}

SunPosition ScheduleService::classify(TimePoint now, std::optional<TimePoint> sunrise,
                                      std::optional<TimePoint> sunset)
{
    if (!sunrise || !sunset)
        return SunPosition::day();
    // Where the sun sets after local midnight (Reykjavík at midsummer) the day's times put the
    // sunset before the sunrise; that sunset ends this day's evening, a day later.
    const TimePoint evening = *sunset < *sunrise ? *sunset + Seconds(86400) : *sunset;
    const TimePoint riseStart = *sunrise - Seconds(transitionHalfWidth);
    const TimePoint riseEnd = *sunrise + Seconds(transitionHalfWidth);
    const TimePoint setStart = evening - Seconds(transitionHalfWidth);
    const TimePoint setEnd = evening + Seconds(transitionHalfWidth);
    if (now < riseStart || now > setEnd)
        return SunPosition::night();
    if (riseStart <= now && now <= riseEnd)
        return SunPosition::sunrise(secondsBetween(riseStart, now) / transitionWidth);
    if (setStart <= now && now <= setEnd)
        return SunPosition::sunset(secondsBetween(setStart, now) / transitionWidth);
    return SunPosition::day();
}

void ScheduleService::refreshLocation()
{
    if (m_locationService.authorizationStatus.get() == LocationAuthorization::authorizedAlways)
        m_locationService.locationManager().startUpdatingLocation();
    m_lastLocationRefresh = m_calendar.now();
}

} // namespace quilo

// SPDX-License-Identifier: GPL-3.0-or-later
#include "colour/SunCalculator.h"

#include "base/Calendar.h"

#include <cmath>

namespace quilo {
namespace {

constexpr double kPi = 3.141592653589793;
// cos(90.833°): the official zenith, the sun's centre 50' below the horizon (refraction and
// the sun's radius).
constexpr double kCosZenith = -0.01453808050249674;

double radians(double degrees)
{
    return degrees * kPi / 180;
}

double degrees(double radians)
{
    return radians * 180 / kPi;
}

double sinDeg(double x)
{
    return std::sin(radians(x));
}

double cosDeg(double x)
{
    return std::cos(radians(x));
}

double tanDeg(double x)
{
    return std::tan(radians(x));
}

// Repeated addition and subtraction rather than fmod, so that values already in range come out
// bit for bit unchanged. The callers only pass finite values a few periods away from the range.
double normalise(double value, double period)
{
    while (value < 0)
        value += period;
    while (value >= period)
        value -= period;
    return value;
}

bool isOnTheGlobe(double latitude, double longitude)
{
    return std::isfinite(latitude) && std::isfinite(longitude) && std::fabs(latitude) <= 90 &&
           std::fabs(longitude) <= 180;
}

} // namespace

SunTimes SunCalculator::calculate(TimePoint date, double latitude, double longitude, long gmtOffsetSeconds)
{
    if (!isOnTheGlobe(latitude, longitude))
        return fallbackTimes(date);

    const int ordinal = Calendar::ordinalDay(date);
    const double n = ordinal >= 1 ? ordinal : 1;

    const double lngHour = longitude / 15;
    // Local noon of the day, in days; both events use the solar position at this one moment.
    const double t = n + (12 - lngHour) / 24;

    const double meanAnomaly = 0.9856 * t - 3.289;
    const double trueLongitude =
        normalise(meanAnomaly + 1.916 * sinDeg(meanAnomaly) + 0.02 * sinDeg(2 * meanAnomaly) + 282.634, 360);

    double rightAscension = normalise(degrees(std::atan(0.91764 * tanDeg(trueLongitude))), 360);
    // atan answers in the wrong quadrant half of the time: move RA into L's quadrant.
    rightAscension += std::floor(trueLongitude / 90) * 90 - std::floor(rightAscension / 90) * 90;
    rightAscension /= 15;

    const double sinDec = 0.39782 * sinDeg(trueLongitude);
    const double cosDec = std::cos(std::asin(sinDec));

    const double cosH = (kCosZenith - sinDeg(latitude) * sinDec) / (cosDeg(latitude) * cosDec);
    // Above 1 the sun stays below the horizon all day, below -1 above it. The poles land here
    // too: cos(±90°) is almost 0, which makes |cosH| huge.
    if (!(cosH >= -1 && cosH <= 1))
        return fallbackTimes(date);

    const double hourAngle = degrees(std::acos(cosH));
    const double riseT = rightAscension + (360 - hourAngle) / 15 - 0.06571 * t - 6.622;
    const double setT = rightAscension + hourAngle / 15 - 0.06571 * t - 6.622;

    const double riseUt = normalise(riseT - lngHour, 24);
    const double setUt = normalise(setT - lngHour, 24);

    const double offsetHours = static_cast<double>(gmtOffsetSeconds) / 3600;
    const double riseLocal = normalise(riseUt + offsetHours, 24);
    const double setLocal = normalise(setUt + offsetHours, 24);

    return SunTimes{dateAt(date, riseLocal), dateAt(date, setLocal)};
}

TimePoint SunCalculator::dateAt(TimePoint date, double hours)
{
    // Anything that is not a clock time is refused by the calendar below; only values that
    // cannot even be converted to whole numbers need stopping here.
    if (!std::isfinite(hours) || std::fabs(hours) > 1e6)
        return date;
    const LocalDateTime day = Calendar::components(date);
    const double wholeHours = std::trunc(hours);
    const int hour = static_cast<int>(wholeHours);
    const int minute = static_cast<int>(std::trunc((hours - wholeHours) * 60));
    return Calendar::date(day.year, day.month, day.day, hour, minute, 0).value_or(date);
}

SunTimes SunCalculator::fallbackTimes(TimePoint date)
{
    const LocalDateTime day = Calendar::components(date);
    return SunTimes{Calendar::date(day.year, day.month, day.day, 6, 0).value_or(date),
                    Calendar::date(day.year, day.month, day.day, 18, 0).value_or(date)};
}

} // namespace quilo

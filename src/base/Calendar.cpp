// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/Calendar.h"

#include <cmath>
#include <ctime>

namespace quilo {
namespace {

std::tm localTm(TimePoint t)
{
    // Re-read TZ on every call: localtime_r alone keeps the zone it saw first.
    tzset();
    const double secs = secondsSinceEpoch(t);
    const std::time_t whole = static_cast<std::time_t>(std::floor(secs));
    std::tm tm{};
    localtime_r(&whole, &tm);
    return tm;
}

} // namespace

LocalDateTime Calendar::components(TimePoint t)
{
    const std::tm tm = localTm(t);
    const double secs = secondsSinceEpoch(t);
    LocalDateTime c;
    c.year = tm.tm_year + 1900;
    c.month = tm.tm_mon + 1;
    c.day = tm.tm_mday;
    c.hour = tm.tm_hour;
    c.minute = tm.tm_min;
    c.second = tm.tm_sec + (secs - std::floor(secs));
    c.ordinalDay = tm.tm_yday + 1;
    c.gmtOffsetSeconds = tm.tm_gmtoff;
    return c;
}

TimePoint Calendar::startOfDay(TimePoint t)
{
    const LocalDateTime c = components(t);
    // Midnight exists on every day in the zones we care about; where a zone skips it, mktime
    // moves forward to the first valid instant.
    return date(c.year, c.month, c.day, 0, 0).value_or(t);
}

int Calendar::ordinalDay(TimePoint t)
{
    return components(t).ordinalDay;
}

bool Calendar::isSameDay(TimePoint a, TimePoint b)
{
    const LocalDateTime ca = components(a);
    const LocalDateTime cb = components(b);
    return ca.year == cb.year && ca.month == cb.month && ca.day == cb.day;
}

std::optional<TimePoint> Calendar::date(int year, int month, int day, int hour, int minute, double second)
{
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second >= 61)
        return std::nullopt;
    tzset();
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = 0;
    tm.tm_isdst = -1;
    const std::time_t t = mktime(&tm);
    // mktime normalises February 30th into March 2nd; such a date does not exist.
    if (t == static_cast<std::time_t>(-1) || tm.tm_mday != day || tm.tm_mon != month - 1)
        return std::nullopt;
    return timePointFromEpoch(static_cast<double>(t) + second);
}

long Calendar::gmtOffsetSeconds(TimePoint t)
{
    return localTm(t).tm_gmtoff;
}

} // namespace quilo

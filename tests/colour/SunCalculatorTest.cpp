// SPDX-License-Identifier: GPL-3.0-or-later
#include "colour/SunCalculator.h"

#include "base/Calendar.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace quilo {
namespace {

struct Day {
    int year;
    int month;
    int day;
};

struct ClockTime {
    int hour;
    int minute;
};

std::string text(ClockTime t)
{
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%02d:%02d", t.hour, t.minute);
    return buffer;
}

TimePoint noonOf(Day d)
{
    return Calendar::date(d.year, d.month, d.day, 12, 0).value();
}

// The clock time of `t`, checked to lie on day `d` at a whole minute.
ClockTime clockTimeOn(TimePoint t, Day d)
{
    const LocalDateTime c = Calendar::components(t);
    EXPECT_EQ(c.year, d.year);
    EXPECT_EQ(c.month, d.month);
    EXPECT_EQ(c.day, d.day);
    EXPECT_EQ(c.second, 0);
    return {c.hour, c.minute};
}

int minutesOf(ClockTime t)
{
    return t.hour * 60 + t.minute;
}

struct SunCase {
    const char* name;
    const char* timeZone;
    Day day;
    double latitude;
    double longitude;
    long offsetSeconds; // the zone's offset "now", which is what the local hours are built with
    ClockTime sunrise;
    ClockTime sunset;
    int toleranceMinutes; // 0 for the algorithm's own worked values, 1 for almanac times
};

// Worked values of the almanac algorithm (exact), then published almanac times of well-known
// cities (within a minute: the algorithm truncates and its constants are rounded).
const SunCase kSunCases[] = {
    {"BerlinMidsummer", "Europe/Berlin", {2026, 6, 21}, 52.52, 13.405, 7200, {4, 42}, {21, 33}, 0},
    {"BerlinMidwinter", "Europe/Berlin", {2026, 12, 21}, 52.52, 13.405, 3600, {8, 14}, {15, 53}, 0},
    {"NullIslandEquinox", "UTC", {2026, 3, 20}, 0, 0, 0, {6, 4}, {18, 10}, 0},
    {"NewYorkNewYear", "America/New_York", {2026, 1, 1}, 40.7128, -74.006, -18000, {7, 20}, {16, 39}, 0},
    {"LondonMidsummer", "Europe/London", {2026, 6, 21}, 51.5074, -0.1278, 3600, {4, 43}, {21, 21}, 1},
    {"NewYorkMidsummer", "America/New_York", {2026, 6, 21}, 40.7128, -74.006, -14400, {5, 25}, {20, 31}, 1},
    {"SydneyNewYear", "Australia/Sydney", {2026, 1, 1}, -33.8688, 151.2093, 39600, {5, 47}, {20, 9}, 1},
    {"SydneyMidwinter", "Australia/Sydney", {2026, 6, 21}, -33.8688, 151.2093, 36000, {7, 0}, {16, 54}, 1},
    {"TokyoNewYear", "Asia/Tokyo", {2026, 1, 1}, 35.6762, 139.6503, 32400, {6, 50}, {16, 38}, 1},
    // The offset of the present moment is used, not the date's: computed in winter for a
    // summer day, Berlin's times come out an hour earlier.
    {"BerlinMidsummerWithWinterOffset",
     "Europe/Berlin",
     {2026, 6, 21},
     52.52,
     13.405,
     3600,
     {3, 42},
     {20, 33},
     0},
};

class SunCalculatorCities : public testing::TestWithParam<SunCase> {};

TEST_P(SunCalculatorCities, GivesTheDaysClockTimes)
{
    const SunCase& c = GetParam();
    test::ScopedTimeZone zone(c.timeZone);
    const SunTimes times = SunCalculator::calculate(noonOf(c.day), c.latitude, c.longitude, c.offsetSeconds);
    const ClockTime rise = clockTimeOn(times.sunrise, c.day);
    const ClockTime set = clockTimeOn(times.sunset, c.day);
    EXPECT_LE(std::abs(minutesOf(rise) - minutesOf(c.sunrise)), c.toleranceMinutes)
        << "sunrise " << text(rise) << ", expected " << text(c.sunrise);
    EXPECT_LE(std::abs(minutesOf(set) - minutesOf(c.sunset)), c.toleranceMinutes)
        << "sunset " << text(set) << ", expected " << text(c.sunset);
}

INSTANTIATE_TEST_SUITE_P(Table, SunCalculatorCities, testing::ValuesIn(kSunCases),
                         [](const testing::TestParamInfo<SunCase>& info) {
                             return std::string(info.param.name);
                         });

struct FallbackCase {
    const char* name;
    Day day;
    double latitude;
    double longitude;
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Days without a sunrise or a sunset, the poles, and positions that are not on the globe.
const FallbackCase kFallbackCases[] = {
    {"TromsoMidnightSun", {2026, 6, 21}, 69.65, 18.96},
    {"TromsoPolarNight", {2026, 12, 21}, 69.65, 18.96},
    {"NorthPole", {2026, 3, 2}, 90, 0},
    {"SouthPole", {2026, 3, 2}, -90, 0},
    {"LatitudeAboveNinety", {2026, 3, 2}, 91, 10},
    {"LatitudeBelowMinusNinety", {2026, 3, 2}, -90.5, 10},
    {"LongitudeBeyond180", {2026, 3, 2}, 50, 181},
    {"LongitudeBelowMinus180", {2026, 3, 2}, 50, -180.5},
    {"NaNLatitude", {2026, 3, 2}, kNaN, 10},
    {"NaNLongitude", {2026, 3, 2}, 50, kNaN},
    {"InfiniteLatitude", {2026, 3, 2}, kInfinity, 10},
    {"InfiniteLongitude", {2026, 3, 2}, 50, -kInfinity},
};

class SunCalculatorFallback : public testing::TestWithParam<FallbackCase> {};

TEST_P(SunCalculatorFallback, GivesSixAndEighteenOnTheRequestedDay)
{
    const FallbackCase& c = GetParam();
    test::ScopedTimeZone zone("Europe/Oslo");
    const TimePoint date = noonOf(c.day);
    const SunTimes times =
        SunCalculator::calculate(date, c.latitude, c.longitude, Calendar::gmtOffsetSeconds(date));
    EXPECT_EQ(text(clockTimeOn(times.sunrise, c.day)), "06:00");
    EXPECT_EQ(text(clockTimeOn(times.sunset, c.day)), "18:00");
    EXPECT_EQ(times, SunCalculator::fallbackTimes(date));
}

INSTANTIATE_TEST_SUITE_P(Table, SunCalculatorFallback, testing::ValuesIn(kFallbackCases),
                         [](const testing::TestParamInfo<FallbackCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(SunCalculator, LongitudeOf180IsStillOnTheGlobe)
{
    test::ScopedTimeZone zone("Pacific/Fiji");
    const Day day{2026, 3, 2};
    const SunTimes times = SunCalculator::calculate(noonOf(day), -17.7, 180, 12 * 3600);
    EXPECT_NE(times, SunCalculator::fallbackTimes(noonOf(day)));
}

TEST(SunCalculator, SunsetAfterMidnightLandsOnTheSameDayBeforeSunrise)
{
    // Reykjavík keeps UTC all year although it lies 22° west of Greenwich: at midsummer the
    // sun sets a few minutes after local midnight (almanac: 02:55 and 00:04).
    test::ScopedTimeZone zone("Atlantic/Reykjavik");
    const Day day{2026, 6, 21};
    const SunTimes times = SunCalculator::calculate(noonOf(day), 64.1466, -21.9426, 0);
    const ClockTime rise = clockTimeOn(times.sunrise, day);
    const ClockTime set = clockTimeOn(times.sunset, day);
    EXPECT_LE(std::abs(minutesOf(rise) - minutesOf({2, 55})), 1) << text(rise);
    EXPECT_LE(std::abs(minutesOf(set) - minutesOf({0, 4})), 1) << text(set);
    EXPECT_LT(times.sunset, times.sunrise);
}

struct DateAtCase {
    double hours;
    const char* expected; // none: the date comes back unchanged
};

TEST(SunCalculator, DateAtTruncatesToWholeMinutesAndRefusesNonClockTimes)
{
    test::ScopedTimeZone zone("Europe/Berlin");
    const Day day{2026, 6, 21};
    const TimePoint date = noonOf(day) + Seconds(17.25); // seconds of the date are not kept
    const DateAtCase cases[] = {
        {4.7164, "04:42"}, {4.999, "04:59"}, {0, "00:00"},    {23.9999, "23:59"},   {13.5, "13:30"},
        {24, nullptr},     {-0.5, nullptr},  {kNaN, nullptr}, {kInfinity, nullptr}, {1e300, nullptr},
    };
    for (const DateAtCase& c : cases) {
        const TimePoint result = SunCalculator::dateAt(date, c.hours);
        if (c.expected)
            EXPECT_EQ(text(clockTimeOn(result, day)), c.expected) << c.hours;
        else
            EXPECT_EQ(result, date) << c.hours;
    }
}

TEST(SunCalculator, TimesFollowTheProcessTimeZone)
{
    // The same instant lies on different calendar days in different zones; the times are
    // built on the local day of each.
    const TimePoint instant = timePointFromEpoch(1782000000); // 2026-06-21 00:00:00 UTC
    {
        test::ScopedTimeZone zone("America/Los_Angeles");
        const SunTimes times = SunCalculator::fallbackTimes(instant);
        EXPECT_EQ(text(clockTimeOn(times.sunrise, {2026, 6, 20})), "06:00");
    }
    {
        test::ScopedTimeZone zone("Asia/Tokyo");
        const SunTimes times = SunCalculator::fallbackTimes(instant);
        EXPECT_EQ(text(clockTimeOn(times.sunrise, {2026, 6, 21})), "06:00");
    }
}

} // namespace
} // namespace quilo

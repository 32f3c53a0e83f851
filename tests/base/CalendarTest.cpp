// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/Calendar.h"
#include "base/VirtualRunLoop.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace quilo {
namespace {

TEST(Calendar, BuildsLocalTimesAndReadsThemBackInTheCurrentZone)
{
    struct Case {
        const char* tz;
        int year, month, day, hour, minute;
        double epoch;
        long offset;
        int ordinal;
    };
    const Case cases[] = {
        {"UTC", 2026, 3, 2, 12, 0, 1772452800.0, 0, 61},
        {"Europe/Berlin", 2026, 7, 1, 6, 30, 1782880200.0, 7200, 182},
        {"America/New_York", 2024, 12, 31, 23, 59, 1735707540.0, -18000, 366},
        {"Asia/Kolkata", 2026, 1, 1, 0, 0, 1767205800.0, 19800, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tz);
        test::ScopedTimeZone zone(c.tz);
        auto t = Calendar::date(c.year, c.month, c.day, c.hour, c.minute);
        ASSERT_TRUE(t);
        EXPECT_DOUBLE_EQ(secondsSinceEpoch(*t), c.epoch);
        EXPECT_EQ(Calendar::gmtOffsetSeconds(*t), c.offset);
        EXPECT_EQ(Calendar::ordinalDay(*t), c.ordinal);
        const auto back = Calendar::components(*t);
        EXPECT_EQ(back.hour, c.hour);
        EXPECT_EQ(back.minute, c.minute);
    }
}

TEST(Calendar, RejectsDatesThatDoNotExist)
{
    test::ScopedTimeZone zone("UTC");
    EXPECT_FALSE(Calendar::date(2026, 2, 30, 0, 0));
    EXPECT_FALSE(Calendar::date(2026, 13, 1, 0, 0));
    EXPECT_FALSE(Calendar::date(2026, 1, 1, 24, 0));
    EXPECT_TRUE(Calendar::date(2024, 2, 29, 0, 0));
}

TEST(Calendar, SameDayAndStartOfDayFollowTheLocalZoneNotUtc)
{
    test::ScopedTimeZone zone("America/Los_Angeles");
    // 23:30 and 00:30 local are on different days although both are the same UTC day.
    const auto evening = *Calendar::date(2026, 6, 10, 23, 30);
    const auto nextMorning = evening + Seconds(3600);
    EXPECT_FALSE(Calendar::isSameDay(evening, nextMorning));
    EXPECT_TRUE(Calendar::isSameDay(evening, *Calendar::date(2026, 6, 10, 0, 5)));
    EXPECT_EQ(Calendar::startOfDay(nextMorning), *Calendar::date(2026, 6, 11, 0, 0));
}

TEST(Calendar, CurrentOffsetFollowsTheRunLoopClockAcrossADaylightSavingChange)
{
    test::ScopedTimeZone zone("Europe/Berlin");
    VirtualRunLoop loop(*Calendar::date(2026, 3, 28, 12, 0));
    Calendar calendar(loop);
    EXPECT_EQ(calendar.currentGmtOffsetSeconds(), 3600);
    loop.advance(24 * 3600);
    EXPECT_EQ(calendar.currentGmtOffsetSeconds(), 7200);
}

} // namespace
} // namespace quilo

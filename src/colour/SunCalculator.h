// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/Time.h"

namespace quilo {

// Sunrise and sunset of one calendar day as clock times of the process's time zone.
//
// The method is the sunrise/sunset algorithm of the Almanac for Computers (official zenith
// 90.833°), evaluated once at local noon for both events. Every operation is a pure function of
// its arguments and of the time-zone rules (TZ), so the type has no state.
struct SunCalculator {
    struct SunTimes {
        TimePoint sunrise{};
        // On the same calendar day as `sunrise`; earlier than it when the local clock wraps
        // past midnight (a place far west of its zone's meridian in summer).
        TimePoint sunset{};
        friend bool operator==(const SunTimes&, const SunTimes&) = default;
    };

    // The times of `date`'s calendar day at the given position (degrees north, degrees east).
    // `gmtOffsetSeconds` is the zone's offset at the present moment — not at `date` — which is
    // what turns universal into local hours. Never fails: a position that is not on the globe
    // (outside ±90/±180, NaN) and days without a sunrise or a sunset (polar night, midnight
    // sun) give `fallbackTimes`.
    static SunTimes calculate(TimePoint date, double latitude, double longitude, long gmtOffsetSeconds);

    // The instant on `date`'s calendar day at clock time `hours` (whole minutes, truncated
    // toward zero; seconds are 0). `date` itself when no such instant can be built.
    static TimePoint dateAt(TimePoint date, double hours);

    // 06:00 and 18:00 on `date`'s calendar day; a field that cannot be built is `date` itself.
    static SunTimes fallbackTimes(TimePoint date);
};

using SunTimes = SunCalculator::SunTimes;

} // namespace quilo

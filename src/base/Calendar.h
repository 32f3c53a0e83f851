// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/RunLoop.h"
#include "base/Time.h"

#include <optional>

namespace quilo {

// Local-time calendar arithmetic in the process's time zone (TZ is honoured, re-read at every
// call so a test or a moved laptop sees the new zone).
struct LocalDateTime {
    int year = 0;
    int month = 0;  // 1...12
    int day = 0;    // 1...31
    int hour = 0;   // 0...23
    int minute = 0; // 0...59
    double second = 0;
    int ordinalDay = 0; // 1...366
    long gmtOffsetSeconds = 0;
};

class Calendar {
public:
    explicit Calendar(const RunLoop& clock) : m_clock(clock) {}

    TimePoint now() const { return m_clock.now(); }

    static LocalDateTime components(TimePoint t);
    // Local midnight at the start of t's calendar day.
    static TimePoint startOfDay(TimePoint t);
    // Day of the year, 1 for January 1st.
    static int ordinalDay(TimePoint t);
    static bool isSameDay(TimePoint a, TimePoint b);
    // The instant of a local wall-clock time; none when the components do not name a valid
    // date (month 13, February 30th). A time that a daylight-saving change skips resolves as
    // mktime does.
    static std::optional<TimePoint> date(int year, int month, int day, int hour, int minute,
                                         double second = 0);
    // Seconds east of Greenwich at the instant t.
    static long gmtOffsetSeconds(TimePoint t);
    // The offset at the clock's current time.
    long currentGmtOffsetSeconds() const { return gmtOffsetSeconds(now()); }

private:
    const RunLoop& m_clock;
};

} // namespace quilo

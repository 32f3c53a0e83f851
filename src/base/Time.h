// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>

namespace quilo {

// Durations are seconds in double precision; points in time are wall-clock instants.
using Seconds = std::chrono::duration<double>;
using TimePoint = std::chrono::time_point<std::chrono::system_clock, Seconds>;

inline TimePoint timePointFromEpoch(double seconds)
{
    return TimePoint(Seconds(seconds));
}
inline double secondsSinceEpoch(TimePoint t)
{
    return t.time_since_epoch().count();
}
inline double secondsBetween(TimePoint from, TimePoint to)
{
    return (to - from).count();
}

} // namespace quilo

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <chrono>
#include <optional>

namespace quilo {

// What a display server that only says "idle for the threshold now" and "back" tells of the
// idle time: while a watch is idle, the user has been idle for its threshold plus the time
// since it fired; while none is, nothing is known.
struct IdleSpell {
    double thresholdSeconds = 0;
    bool idle = false;
    std::chrono::steady_clock::time_point since{}; // of the last change

    void change(bool nowIdle)
    {
        idle = nowIdle;
        since = std::chrono::steady_clock::now();
    }
    double idleSeconds() const
    {
        return thresholdSeconds +
               std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
    }
};

// The longest idle time the watches' spells tell; none when no watch is idle.
template <typename Watches> std::optional<double> longestIdle(const Watches& watches)
{
    std::optional<double> longest;
    for (const auto& watch : watches) {
        if (watch->spell.idle)
            longest = std::max(longest.value_or(0.0), watch->spell.idleSeconds());
    }
    return longest;
}

} // namespace quilo

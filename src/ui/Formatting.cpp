// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Formatting.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>

namespace quilo {

int truncatedInt(double value)
{
    if (std::isnan(value))
        return 0;
    constexpr double lowest = std::numeric_limits<int>::min();
    constexpr double highest = std::numeric_limits<int>::max();
    return static_cast<int>(std::clamp(std::trunc(value), lowest, highest));
}

std::string percentText(double value)
{
    return std::to_string(truncatedInt(value * 100)) + "%";
}

namespace {

// "59s left" under a minute, else whole minutes: "1m left" from 60 to 119 seconds.
std::string timeLeftText(double remaining)
{
    const int seconds = truncatedInt(remaining);
    if (seconds < 60)
        return std::to_string(seconds) + "s left";
    return std::to_string(seconds / 60) + "m left";
}

} // namespace

std::string breakStatusText(const BreakState& state, TimePoint now)
{
    if (const auto* counting = state.as<BreakState::Counting>())
        return timeLeftText(counting->timeRemaining);
    if (const auto* active = state.as<BreakState::Active>())
        return "Break: " + std::to_string(truncatedInt(active->timeRemaining)) + "s";
    if (const auto* paused = state.as<BreakState::Paused>()) {
        switch (paused->reason) {
        case PauseReason::meeting:
            return "In meeting";
        case PauseReason::away:
            return "Away";
        case PauseReason::call:
            return "In a call";
        case PauseReason::userPaused:
            break;
        }
        return "Paused";
    }
    if (const auto* snoozed = state.as<BreakState::Snoozed>()) {
        const double remaining = (snoozed->until - now).count();
        return remaining >= 1 ? "Snoozed, " + timeLeftText(remaining) : "Snoozed";
    }
    return "Off";
}

std::optional<double> secondsUntilBreakTextChanges(const BreakState& state, TimePoint now,
                                                   std::optional<double> secondsToNextTick)
{
    if (state.as<BreakState::Active>())
        return secondsToNextTick; // "Break: 12s" and the ring move every second
    if (const auto* counting = state.as<BreakState::Counting>()) {
        if (!secondsToNextTick)
            return std::nullopt;
        // The tick that takes the countdown to zero begins the break: a transition.
        const std::string shown = timeLeftText(counting->timeRemaining);
        for (int tick = 1; tick < 61 && counting->timeRemaining - tick > 0; ++tick) {
            if (timeLeftText(counting->timeRemaining - tick) != shown)
                return *secondsToNextTick + (tick - 1);
        }
        return std::nullopt;
    }
    if (const auto* snoozed = state.as<BreakState::Snoozed>()) {
        const double remaining = (snoozed->until - now).count();
        if (!(remaining >= 1))
            return std::nullopt; // "Snoozed" until the snooze ends
        // The text changes once the remaining time falls below a whole minute (from a minute
        // on) or a whole second (under a minute).
        const int seconds = truncatedInt(remaining);
        const int below = seconds >= 60 ? seconds / 60 * 60 : seconds;
        constexpr double justAfter = 1e-3;
        return remaining - below + justAfter;
    }
    return std::nullopt;
}

std::string breakRequestText(int seconds)
{
    seconds = std::max(seconds, 1);
    std::string length;
    if (seconds >= 60 && seconds % 60 == 0)
        length = std::to_string(seconds / 60) + (seconds == 60 ? " minute" : " minutes");
    else
        length = std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
    return "Look at something far away for " + length;
}

std::string breakCountdownText(const BreakState& state)
{
    const auto* active = state.as<BreakState::Active>();
    return std::to_string(active ? truncatedInt(active->timeRemaining) : 0) + "s";
}

double breakProgress(double remaining, double durationSeconds)
{
    if (!(durationSeconds > 0))
        return 1.0;
    const double progress = (durationSeconds - remaining) / durationSeconds;
    if (std::isnan(progress))
        return 0.0;
    return std::clamp(progress, 0.0, 1.0);
}

std::string warmthLabel(double warmth)
{
    return warmth < 0.33 ? "Cool" : warmth < 0.66 ? "Neutral" : "Warm";
}

std::string compactMinutesText(std::int64_t minutes)
{
    return std::to_string(minutes) + "min";
}

std::string warmthAccessibilityValue(double warmth)
{
    return std::to_string(truncatedInt(warmth * 100)) + "%, " + warmthLabel(warmth);
}

double warmthIncremented(double warmth)
{
    return std::min(warmth + 0.1, 1.0);
}

double warmthDecremented(double warmth)
{
    return std::max(warmth - 0.1, 0.0);
}

std::string temperatureLabel(std::int64_t kelvin)
{
    if (kelvin < 3000)
        return "Candlelight";
    if (kelvin < 3800)
        return "Very warm";
    if (kelvin < 4800)
        return "Warm";
    if (kelvin < 5800)
        return "Slightly warm";
    return "Neutral";
}

std::string minutesText(std::int64_t minutes)
{
    return std::to_string(minutes) + " minutes";
}

std::string secondsText(std::int64_t seconds)
{
    return std::to_string(seconds) + " seconds";
}

std::string completionRateText(const BreakStatistics& statistics)
{
    return std::to_string(completionRate(statistics)) + "%";
}

std::string versionText(std::string_view version, std::string_view build)
{
    const auto known = [](std::string_view text) {
        return text.empty() ? std::string("?") : std::string(text);
    };
    return "Version " + known(version) + " (" + known(build) + ")";
}

Rgba colorFromHex(std::string_view text)
{
    std::string digits;
    for (const char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c)))
            digits.push_back(c);
    }
    // Read like a number: the hexadecimal digits up to the first letter beyond f. The length
    // that picks the format is still the whole cleaned text's.
    std::uint64_t n = 0;
    for (const char c : digits) {
        const int digit = std::isdigit(static_cast<unsigned char>(c))
                              ? c - '0'
                              : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
        if (digit > 15)
            break;
        n = n * 16 + static_cast<std::uint64_t>(digit);
    }
    std::uint64_t a = 255, r = 0, g = 0, b = 0;
    switch (digits.size()) {
    case 3:
        r = (n >> 8) * 17;
        g = (n >> 4 & 0xF) * 17;
        b = (n & 0xF) * 17;
        break;
    case 6:
        r = n >> 16;
        g = n >> 8 & 0xFF;
        b = n & 0xFF;
        break;
    case 8:
        a = n >> 24;
        r = n >> 16 & 0xFF;
        g = n >> 8 & 0xFF;
        b = n & 0xFF;
        break;
    default:
        break;
    }
    return Rgba{static_cast<double>(r) / 255, static_cast<double>(g) / 255, static_cast<double>(b) / 255,
                static_cast<double>(a) / 255};
}

} // namespace quilo

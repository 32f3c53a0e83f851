// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Formatting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quilo {
namespace {

TEST(Formatting, PercentTruncatesTowardZero)
{
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.0, "0%"},   {0.999, "99%"},  {0.505, "50%"}, {1.0, "100%"}, {0.3, "30%"},
        {0.07, "7%"},  {-0.005, "0%"},  {-0.5, "-50%"}, {1.5, "150%"},
        {std::nan(""), "0%"}, {1e300, "2147483647%"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(percentText(c.value), c.text) << c.value;
}

TEST(Formatting, BreakStatusLine)
{
    const TimePoint now = TimePoint(Seconds(1'000'000));
    const struct {
        BreakState state;
        const char* text;
    } cases[] = {
        {BreakState::counting(59.9), "59s left"},
        {BreakState::counting(60), "1m left"},
        {BreakState::counting(119), "1m left"},
        {BreakState::counting(120), "2m left"},
        {BreakState::counting(1200), "20m left"},
        {BreakState::counting(0.5), "0s left"},
        {BreakState::active(20), "Break: 20s"},
        {BreakState::active(12.7), "Break: 12s"},
        {BreakState::active(0), "Break: 0s"},
        {BreakState::paused(PauseReason::meeting), "In meeting"},
        {BreakState::paused(PauseReason::userPaused), "Paused"},
        {BreakState::paused(PauseReason::away), "Away"},
        {BreakState::paused(PauseReason::call), "In a call"},
        {BreakState::snoozed(now + Seconds(300)), "Snoozed, 5m left"},
        {BreakState::snoozed(now + Seconds(299.9)), "Snoozed, 4m left"},
        {BreakState::snoozed(now + Seconds(30)), "Snoozed, 30s left"},
        {BreakState::snoozed(now + Seconds(1)), "Snoozed, 1s left"},
        {BreakState::snoozed(now + Seconds(0.5)), "Snoozed"},
        {BreakState::snoozed(now - Seconds(10)), "Snoozed"},
        {BreakState::idle(), "Off"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(breakStatusText(c.state, now), c.text) << c.text;
}

// A view that wakes only when its text changes: the first moment the status line reads
// differently, without a transition of the timer.
TEST(Formatting, BreakTextsChangeAtTheseMoments)
{
    const TimePoint now = timePointFromEpoch(1772444400.0);
    const std::optional<double> none;
    const struct {
        const char* name;
        BreakState state;
        std::optional<double> nextTick;
        std::optional<double> changesIn;
    } cases[] = {
        {"20m left: 19m at the next second", BreakState::counting(1200), 0.25, 0.25},
        {"19m left: 18m sixty seconds on", BreakState::counting(1199), 1.0, 60.0},
        {"1m left: 59s two seconds on", BreakState::counting(61), 1.0, 2.0},
        {"30s left: every second", BreakState::counting(30), 0.5, 0.5},
        {"the last second ends in a break", BreakState::counting(1), 1.0, none},
        {"a countdown that does not run", BreakState::counting(300), none, none},
        {"a break: every second", BreakState::active(20), 0.3, 0.3},
        {"snoozed, 4m left: 3m below four minutes", BreakState::snoozed(now + Seconds(299.5)), none, 59.501},
        {"snoozed, 30s left: 29s below 30", BreakState::snoozed(now + Seconds(30.5)), none, 0.501},
        {"snoozed, due", BreakState::snoozed(now + Seconds(0.5)), none, none},
        {"paused", BreakState::paused(PauseReason::meeting), none, none},
        {"off", BreakState::idle(), none, none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto changesIn = secondsUntilBreakTextChanges(c.state, now, c.nextTick);
        ASSERT_EQ(changesIn.has_value(), c.changesIn.has_value());
        if (changesIn) {
            EXPECT_NEAR(*changesIn, *c.changesIn, 1e-6);
            // A snooze's line follows the clock: at the moment given it already reads anew.
            if (!c.state.as<BreakState::Snoozed>())
                continue;
            const std::string before = breakStatusText(c.state, now);
            const std::string after = breakStatusText(c.state, now + Seconds(*changesIn));
            EXPECT_NE(after, before);
        }
    }
}

TEST(Formatting, BreakRequestFollowsTheDuration)
{
    const struct {
        int seconds;
        const char* text;
    } cases[] = {
        {20, "Look at something far away for 20 seconds"},
        {45, "Look at something far away for 45 seconds"},
        {1, "Look at something far away for 1 second"},
        {0, "Look at something far away for 1 second"},
        {-5, "Look at something far away for 1 second"},
        {60, "Look at something far away for 1 minute"},
        {90, "Look at something far away for 90 seconds"},
        {120, "Look at something far away for 2 minutes"},
        {3600, "Look at something far away for 60 minutes"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(breakRequestText(c.seconds), c.text) << c.seconds;
}

TEST(Formatting, OverlayCountdownShowsOnlyARunningBreak)
{
    EXPECT_EQ(breakCountdownText(BreakState::active(20)), "20s");
    EXPECT_EQ(breakCountdownText(BreakState::active(0.9)), "0s");
    EXPECT_EQ(breakCountdownText(BreakState::counting(300)), "0s");
    EXPECT_EQ(breakCountdownText(BreakState::idle()), "0s");
}

TEST(Formatting, BreakProgress)
{
    const struct {
        double remaining;
        double duration;
        double progress;
    } cases[] = {
        {20, 20, 0.0}, {19, 20, 0.05}, {10, 20, 0.5}, {0, 20, 1.0},
        // The duration setting changed during the break: never backwards, never past the top.
        {15, 10, 0.0}, {-1, 20, 1.0},
        // A zero or negative duration has no fraction; the ring is full instead of NaN.
        {0, 0, 1.0}, {5, -3, 1.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(breakProgress(c.remaining, c.duration), c.progress) << c.remaining << "/" << c.duration;
}

TEST(Formatting, WarmthAccessibility)
{
    const struct {
        double warmth;
        const char* text;
    } cases[] = {
        {0.0, "0%, Cool"},     {0.329, "32%, Cool"}, {0.33, "33%, Neutral"}, {0.5, "50%, Neutral"},
        {0.659, "65%, Neutral"}, {0.66, "66%, Warm"}, {1.0, "100%, Warm"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(warmthAccessibilityValue(c.warmth), c.text) << c.warmth;

    EXPECT_DOUBLE_EQ(warmthIncremented(0.5), 0.6);
    EXPECT_DOUBLE_EQ(warmthIncremented(0.95), 1.0);
    EXPECT_DOUBLE_EQ(warmthDecremented(0.5), 0.4);
    EXPECT_DOUBLE_EQ(warmthDecremented(0.05), 0.0);
}

TEST(Formatting, ColorFromHex)
{
    const struct {
        const char* text;
        Rgba color;
    } cases[] = {
        {"64B4FF", {100 / 255.0, 180 / 255.0, 1.0, 1.0}},
        {"FF9650", {1.0, 150 / 255.0, 80 / 255.0, 1.0}},
        {"#ff9650", {1.0, 150 / 255.0, 80 / 255.0, 1.0}},
        {"F80", {1.0, 136 / 255.0, 0.0, 1.0}},
        {"80FF0000", {1.0, 0.0, 0.0, 128 / 255.0}},
        {"12345", {0, 0, 0, 1}},
        {"", {0, 0, 0, 1}},
        {"1234567890", {0, 0, 0, 1}},
        // Punctuation goes before the length is counted; a letter beyond f stays and ends
        // the number.
        {"#00-00-FF", {0, 0, 1.0, 1.0}},
        {"0000GG", {0, 0, 0, 1}},
        {"00001G", {0, 0, 1 / 255.0, 1}},
    };
    for (const auto& c : cases) {
        const Rgba got = colorFromHex(c.text);
        EXPECT_DOUBLE_EQ(got.red, c.color.red) << c.text;
        EXPECT_DOUBLE_EQ(got.green, c.color.green) << c.text;
        EXPECT_DOUBLE_EQ(got.blue, c.color.blue) << c.text;
        EXPECT_DOUBLE_EQ(got.alpha, c.color.alpha) << c.text;
    }
}

TEST(Formatting, TemperatureLabelThresholds)
{
    const struct {
        std::int64_t kelvin;
        const char* label;
    } cases[] = {
        {1000, "Candlelight"},  {2700, "Candlelight"},   {2999, "Candlelight"}, {3000, "Very warm"},
        {3799, "Very warm"},    {3800, "Warm"},          {4799, "Warm"},        {4800, "Slightly warm"},
        {5799, "Slightly warm"}, {5800, "Neutral"},      {6500, "Neutral"},     {-5, "Candlelight"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(temperatureLabel(c.kelvin), c.label) << c.kelvin;
}

TEST(Formatting, CompletionRateOptionsAndVersion)
{
    const struct {
        BreakStatistics statistics;
        const char* text;
    } cases[] = {
        {{.totalBreaks = 3, .completedBreaks = 2, .skippedBreaks = 1}, "66%"},
        {{.totalBreaks = 1, .completedBreaks = 1}, "100%"},
        {{.totalBreaks = 3, .completedBreaks = 1, .skippedBreaks = 1, .snoozedBreaks = 1}, "33%"},
        {{}, "0%"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(completionRateText(c.statistics), c.text) << c.statistics.toJson();
    EXPECT_EQ(minutesText(15), "15 minutes");
    EXPECT_EQ(versionText("1.4", "27"), "Version 1.4 (27)");
    EXPECT_EQ(versionText("", "27"), "Version ? (27)");
    EXPECT_EQ(versionText("0.1.0", ""), "Version 0.1.0 (?)");
    EXPECT_EQ(secondsText(60), "60 seconds");
}

} // namespace
} // namespace quilo

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The texts and numbers the views show, as plain functions so that each rule is tested on its
// own and the views only place the results.

#include "base/Time.h"
#include "breaks/BreakRecords.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quilo {

// `value` truncated toward zero to an int; 0 for NaN, saturated at the int range. Every
// truncation the views show goes through here, so a NaN or an absurd stored value never
// reaches an undefined conversion.
int truncatedInt(double value);

// value × 100 truncated toward zero, then "%": 0.999 → "99%", 0.505 → "50%", 1.0 → "100%".
std::string percentText(double value);

// The popover's one-line break status at `now`: "59s left", "1m left", "Break: 12s",
// "In meeting", "Paused", "Snoozed, 4m left" ("Snoozed" once the snooze is due), "Off".
std::string breakStatusText(const BreakState& state, TimePoint now);

// Seconds from `now` until the status line or the ring's label of `state` next reads
// differently without a transition of the timer, for a view that wakes only then; none when
// only a transition changes them. `secondsToNextTick` is when the countdown or the break next
// moves by a second (none while neither runs). A snooze's line follows the wall clock and is
// woken just after its text has changed.
std::optional<double> secondsUntilBreakTextChanges(const BreakState& state, TimePoint now,
                                                   std::optional<double> secondsToNextTick);

// The overlay's request for a break of `seconds`: "Look at something far away for 20 seconds",
// "… for 1 second", "… for 2 minutes" (whole minutes from one minute on); at least 1 second.
std::string breakRequestText(int seconds);

// The overlay ring's label: the running break's remaining seconds, truncated, then "s"; "0s"
// in every state but `active`.
std::string breakCountdownText(const BreakState& state);

// The fraction of the break already elapsed, (duration − remaining) / duration, kept within
// [0, 1] so that a duration changed during a break cannot draw the ring backwards or past the
// top; a duration of zero or less counts as an elapsed break.
double breakProgress(double remaining, double durationSeconds);

// The warmth's word: "Cool" below 0.33, "Neutral" below 0.66, otherwise "Warm" (NaN is "Warm",
// as it compares below nothing).
std::string warmthLabel(double warmth);

// A whole number of minutes with "min" straight after it, as a profile card shows its break
// interval: 20 → "20min".
std::string compactMinutesText(std::int64_t minutes);

// What the warmth slider says to assistive tools: "50%, Neutral" (below 0.33 "Cool", below
// 0.66 "Neutral", otherwise "Warm").
std::string warmthAccessibilityValue(double warmth);

// The warmth slider's accessible adjustment: one step of 0.1, kept within [0, 1].
double warmthIncremented(double warmth);
double warmthDecremented(double warmth);

// A colour temperature's name: below 3000 K "Candlelight", below 3800 "Very warm", below 4800
// "Warm", below 5800 "Slightly warm", otherwise "Neutral".
std::string temperatureLabel(std::int64_t kelvin);

// The pickers' option texts: "15 minutes", "20 seconds".
std::string minutesText(std::int64_t minutes);
std::string secondsText(std::int64_t seconds);

// The completion rate of the break statistics as "66%" (truncated, 0% before any break).
std::string completionRateText(const BreakStatistics& statistics);

// About's version line: "Version 1.4 (27)"; an empty version or build shows as "?".
std::string versionText(std::string_view version, std::string_view build);

struct Rgba {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

// A colour from hexadecimal text, in sRGB with channels in [0, 1]. Every character that is
// not a letter or digit is dropped first; the rest is read as a hexadecimal number (up to the
// first letter beyond f); then 3 characters read as RGB (each digit × 17), 6 as RRGGBB, 8 as
// AARRGGBB; any other length is opaque black.
Rgba colorFromHex(std::string_view text);

} // namespace quilo

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/Time.h"
#include "base/Uuid.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quilo {

// Why the break countdown is halted.
enum class PauseReason {
    meeting,    // a meeting application is running
    userPaused, // the user asked for a pause
    away,       // the user is away from the screen (idle, locked, asleep)
    call,       // an application is recording from a microphone for a call
};

// The break timer's state. Each case carries its own data; two states are equal when they have
// the same case and equal data (seconds compare exactly, instants as instants).
class BreakState {
public:
    // The case order is the numeric tag.
    enum class Tag { counting = 0, active = 1, paused = 2, snoozed = 3, idle = 4 };

    struct Counting {
        double timeRemaining = 0.0; // seconds until the next break starts
        friend bool operator==(const Counting&, const Counting&) = default;
    };
    struct Active {
        double timeRemaining = 0.0; // seconds until the running break ends
        friend bool operator==(const Active&, const Active&) = default;
    };
    struct Paused {
        PauseReason reason = PauseReason::meeting;
        friend bool operator==(const Paused&, const Paused&) = default;
    };
    struct Snoozed {
        TimePoint until; // counting starts again at this instant
        friend bool operator==(const Snoozed&, const Snoozed&) = default;
    };
    struct Idle {
        friend bool operator==(const Idle&, const Idle&) = default;
    };
    using Value = std::variant<Counting, Active, Paused, Snoozed, Idle>;

    BreakState() : m_value(Idle{}) {}                      // the timer is off until started
    BreakState(Value value) : m_value(std::move(value)) {} // NOLINT(google-explicit-constructor)

    static BreakState counting(double timeRemaining) { return BreakState(Counting{timeRemaining}); }
    static BreakState active(double timeRemaining) { return BreakState(Active{timeRemaining}); }
    static BreakState paused(PauseReason reason) { return BreakState(Paused{reason}); }
    static BreakState snoozed(TimePoint until) { return BreakState(Snoozed{until}); }
    static BreakState idle() { return BreakState(Idle{}); }

    Tag tag() const { return static_cast<Tag>(m_value.index()); }
    const Value& value() const { return m_value; }

    // The payload of one case, or nullptr when the state is another case.
    template <typename Case> const Case* as() const { return std::get_if<Case>(&m_value); }

    // Seconds left in `counting` or `active`; none in the other cases.
    std::optional<double> timeRemaining() const;

    friend bool operator==(const BreakState&, const BreakState&) = default;

private:
    Value m_value;
};

// The record of one break. A running break has all three flags false and endTime equal to
// startTime; a finished one has exactly one flag set.
//
// JSON form: one object with the members "id" (the canonical UUID text), "startTime" and
// "endTime" (seconds since the Unix epoch as JSON numbers), "wasCompleted", "wasSkipped" and
// "wasSnoozed" (JSON booleans).
struct BreakSession {
    Uuid id;
    TimePoint startTime;
    TimePoint endTime;
    bool wasCompleted = false;
    bool wasSkipped = false;
    bool wasSnoozed = false;

    // A running break that starts at `startTime`, with a fresh random id.
    static BreakSession begin(TimePoint startTime);

    std::string toJson() const;
    // Requires all six members with the types above; anything else gives none.
    static std::optional<BreakSession> fromJson(std::string_view utf8);

    friend bool operator==(const BreakSession&, const BreakSession&) = default;
};

// The persisted break counters, stored under "breakStatistics" as UTF-8 JSON text of one object
// with the five members named after the fields: the counters as JSON integers, totalBreakTime as
// a JSON number.
struct BreakStatistics {
    std::int64_t totalBreaks = 0;     // breaks that ended, however they ended
    std::int64_t completedBreaks = 0; // breaks that ran to their end
    std::int64_t skippedBreaks = 0;   // breaks ended by a skip
    std::int64_t snoozedBreaks = 0;   // breaks ended by a snooze
    double totalBreakTime = 0.0;      // seconds, over completed breaks only

    std::string toJson() const;
    // Requires all five members with their JSON types (a counter written as 3.0 or "3" does not
    // count); text that is not such an object gives none. Members beyond the five are ignored.
    static std::optional<BreakStatistics> fromJson(std::string_view utf8);

    friend bool operator==(const BreakStatistics&, const BreakStatistics&) = default;
};

// completedBreaks / totalBreaks × 100 in double precision, truncated toward zero; 0 while
// totalBreaks is below 1. Counters edited by hand into absurd ratios saturate at the int range
// instead of overflowing.
int completionRate(const BreakStatistics& statistics);

} // namespace quilo

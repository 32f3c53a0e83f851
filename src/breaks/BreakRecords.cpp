// SPDX-License-Identifier: GPL-3.0-or-later
#include "breaks/BreakRecords.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace quilo {

namespace {

using Json = nlohmann::json;

// Parses without exceptions: malformed text, invalid UTF-8 or anything but an object gives none.
std::optional<Json> parseObject(std::string_view utf8)
{
    Json json = Json::parse(utf8.begin(), utf8.end(), nullptr, /*allow_exceptions=*/false);
    if (json.is_discarded() || !json.is_object())
        return std::nullopt;
    return json;
}

const Json* member(const Json& object, const char* name)
{
    const auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

// A JSON integer that fits a signed 64-bit counter. Unsigned values above the signed range and
// numbers with a fraction or exponent part do not qualify.
std::optional<std::int64_t> integerMember(const Json& object, const char* name)
{
    const Json* m = member(object, name);
    if (!m)
        return std::nullopt;
    if (m->is_number_unsigned()) {
        const auto u = m->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (m->is_number_integer())
        return m->get<std::int64_t>();
    return std::nullopt;
}

std::optional<double> numberMember(const Json& object, const char* name)
{
    const Json* m = member(object, name);
    if (!m || !m->is_number())
        return std::nullopt;
    return m->get<double>();
}

std::optional<bool> boolMember(const Json& object, const char* name)
{
    const Json* m = member(object, name);
    if (!m || !m->is_boolean())
        return std::nullopt;
    return m->get<bool>();
}

std::optional<std::string> stringMember(const Json& object, const char* name)
{
    const Json* m = member(object, name);
    if (!m || !m->is_string())
        return std::nullopt;
    return m->get<std::string>();
}

} // namespace

std::optional<double> BreakState::timeRemaining() const
{
    if (const auto* c = as<Counting>())
        return c->timeRemaining;
    if (const auto* a = as<Active>())
        return a->timeRemaining;
    return std::nullopt;
}

BreakSession BreakSession::begin(TimePoint startTime)
{
    return BreakSession{Uuid::random(), startTime, startTime, false, false, false};
}

std::string BreakSession::toJson() const
{
    const Json json{
        {"id", id.toString()},
        {"startTime", secondsSinceEpoch(startTime)},
        {"endTime", secondsSinceEpoch(endTime)},
        {"wasCompleted", wasCompleted},
        {"wasSkipped", wasSkipped},
        {"wasSnoozed", wasSnoozed},
    };
    return json.dump();
}

std::optional<BreakSession> BreakSession::fromJson(std::string_view utf8)
{
    const auto json = parseObject(utf8);
    if (!json)
        return std::nullopt;
    const auto idText = stringMember(*json, "id");
    const auto id = idText ? Uuid::parse(*idText) : std::nullopt;
    const auto start = numberMember(*json, "startTime");
    const auto end = numberMember(*json, "endTime");
    const auto completed = boolMember(*json, "wasCompleted");
    const auto skipped = boolMember(*json, "wasSkipped");
    const auto snoozed = boolMember(*json, "wasSnoozed");
    if (!id || !start || !end || !completed || !skipped || !snoozed)
        return std::nullopt;
    return BreakSession{*id,     timePointFromEpoch(*start), timePointFromEpoch(*end), *completed, *skipped,
                        *snoozed};
}

std::string BreakStatistics::toJson() const
{
    const Json json{
        {"totalBreaks", totalBreaks},       {"completedBreaks", completedBreaks},
        {"skippedBreaks", skippedBreaks},   {"snoozedBreaks", snoozedBreaks},
        {"totalBreakTime", totalBreakTime},
    };
    return json.dump();
}

std::optional<BreakStatistics> BreakStatistics::fromJson(std::string_view utf8)
{
    const auto json = parseObject(utf8);
    if (!json)
        return std::nullopt;
    const auto total = integerMember(*json, "totalBreaks");
    const auto completed = integerMember(*json, "completedBreaks");
    const auto skipped = integerMember(*json, "skippedBreaks");
    const auto snoozed = integerMember(*json, "snoozedBreaks");
    const auto time = numberMember(*json, "totalBreakTime");
    if (!total || !completed || !skipped || !snoozed || !time)
        return std::nullopt;
    return BreakStatistics{*total, *completed, *skipped, *snoozed, *time};
}

int completionRate(const BreakStatistics& statistics)
{
    if (statistics.totalBreaks < 1)
        return 0;
    const double rate =
        static_cast<double>(statistics.completedBreaks) / static_cast<double>(statistics.totalBreaks) * 100.0;
    // Hand-edited counters can make the ratio exceed what an int holds; converting such a double
    // is undefined, so saturate first.
    constexpr double lowest = std::numeric_limits<int>::min();
    constexpr double highest = std::numeric_limits<int>::max();
    if (rate <= lowest)
        return std::numeric_limits<int>::min();
    if (rate >= highest)
        return std::numeric_limits<int>::max();
    return static_cast<int>(std::trunc(rate));
}

} // namespace quilo

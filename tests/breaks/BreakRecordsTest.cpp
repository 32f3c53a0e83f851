// SPDX-License-Identifier: GPL-3.0-or-later
#include "breaks/BreakRecords.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <climits>
#include <limits>
#include <unordered_set>

namespace quilo {
namespace {

const TimePoint kNoon = timePointFromEpoch(1'700'000'000.0);

TEST(BreakState, EqualityNeedsTheSameCaseAndTheSamePayload)
{
    struct Case {
        BreakState a;
        BreakState b;
        bool equal;
    };
    const std::vector<Case> cases{
        {BreakState::counting(300), BreakState::counting(300), true},
        {BreakState::counting(300), BreakState::active(300), false},
        {BreakState::counting(300), BreakState::counting(299.999), false},
        {BreakState::active(20), BreakState::active(20), true},
        {BreakState::paused(PauseReason::meeting), BreakState::paused(PauseReason::meeting), true},
        {BreakState::paused(PauseReason::meeting), BreakState::paused(PauseReason::userPaused), false},
        {BreakState::snoozed(kNoon), BreakState::snoozed(kNoon), true},
        {BreakState::snoozed(kNoon), BreakState::snoozed(kNoon + Seconds(1)), false},
        {BreakState::idle(), BreakState::idle(), true},
        {BreakState::idle(), BreakState::counting(0), false},
        {BreakState(), BreakState::idle(), true},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(cases[i].a == cases[i].b, cases[i].equal) << "case " << i;
        EXPECT_EQ(cases[i].b == cases[i].a, cases[i].equal) << "case " << i;
    }
}

TEST(BreakState, TagsFollowTheCaseOrderAndPayloadsReadBack)
{
    EXPECT_EQ(static_cast<int>(BreakState::counting(5).tag()), 0);
    EXPECT_EQ(static_cast<int>(BreakState::active(5).tag()), 1);
    EXPECT_EQ(static_cast<int>(BreakState::paused(PauseReason::userPaused).tag()), 2);
    EXPECT_EQ(static_cast<int>(BreakState::snoozed(kNoon).tag()), 3);
    EXPECT_EQ(static_cast<int>(BreakState::idle().tag()), 4);

    EXPECT_EQ(BreakState::counting(12.5).timeRemaining(), 12.5);
    EXPECT_EQ(BreakState::active(3).timeRemaining(), 3.0);
    EXPECT_EQ(BreakState::paused(PauseReason::meeting).timeRemaining(), std::nullopt);
    ASSERT_NE(BreakState::snoozed(kNoon).as<BreakState::Snoozed>(), nullptr);
    EXPECT_EQ(BreakState::snoozed(kNoon).as<BreakState::Snoozed>()->until, kNoon);
    EXPECT_EQ(BreakState::idle().as<BreakState::Paused>(), nullptr);

    const std::unordered_set<PauseReason> reasons{PauseReason::meeting, PauseReason::userPaused,
                                                  PauseReason::meeting};
    EXPECT_EQ(reasons.size(), 2u);
}

TEST(BreakStatistics, RoundTripsThroughJsonWithIntegerCounters)
{
    for (const BreakStatistics& stats :
         {BreakStatistics{}, BreakStatistics{7, 4, 2, 1, 83.25},
          BreakStatistics{std::numeric_limits<std::int64_t>::max(), 0, 0, 0, 0.1}}) {
        const std::string text = stats.toJson();
        EXPECT_EQ(BreakStatistics::fromJson(text), stats) << text;

        const auto json = nlohmann::json::parse(text);
        ASSERT_TRUE(json.is_object());
        EXPECT_EQ(json.size(), 5u) << text;
        for (const char* counter : {"totalBreaks", "completedBreaks", "skippedBreaks", "snoozedBreaks"})
            EXPECT_TRUE(json.at(counter).is_number_integer()) << counter;
        EXPECT_TRUE(json.at("totalBreakTime").is_number());
    }

    // Member order, whitespace, an integral break time and unknown members do not matter.
    EXPECT_EQ(BreakStatistics::fromJson(R"( { "totalBreakTime": 40, "snoozedBreaks": 0, "skippedBreaks": 1,
                                             "completedBreaks": 2, "totalBreaks": 3, "note": "x" } )"),
              (BreakStatistics{3, 2, 1, 0, 40.0}));
}

TEST(BreakStatistics, TextThatIsNotTheFullRecordDecodesToNothing)
{
    const char* complete =
        R"({"totalBreaks":3,"completedBreaks":2,"skippedBreaks":1,"snoozedBreaks":0,"totalBreakTime":40.0})";
    ASSERT_TRUE(BreakStatistics::fromJson(complete));

    const std::vector<std::string> cases{
        R"({"completedBreaks":2,"skippedBreaks":1,"snoozedBreaks":0,"totalBreakTime":40.0})",
        R"({"totalBreaks":3,"skippedBreaks":1,"snoozedBreaks":0,"totalBreakTime":40.0})",
        R"({"totalBreaks":3,"completedBreaks":2,"snoozedBreaks":0,"totalBreakTime":40.0})",
        R"({"totalBreaks":3,"completedBreaks":2,"skippedBreaks":1,"totalBreakTime":40.0})",
        R"({"totalBreaks":3,"completedBreaks":2,"skippedBreaks":1,"snoozedBreaks":0})",
        R"({"totalBreaks":3.0,"completedBreaks":2,"skippedBreaks":1,"snoozedBreaks":0,"totalBreakTime":40})",
        R"({"totalBreaks":"3","completedBreaks":2,"skippedBreaks":1,"snoozedBreaks":0,"totalBreakTime":40})",
        R"({"totalBreaks":3,"completedBreaks":true,"skippedBreaks":1,"snoozedBreaks":0,"totalBreakTime":40})",
        R"({"totalBreaks":3,"completedBreaks":2,"skippedBreaks":null,"snoozedBreaks":0,"totalBreakTime":40})",
        R"({"totalBreaks":3,"completedBreaks":2,"skippedBreaks":1,"snoozedBreaks":0,"totalBreakTime":"40"})",
        R"({"totalBreaks":9223372036854775808,"completedBreaks":2,"skippedBreaks":1,"snoozedBreaks":0,)"
        R"("totalBreakTime":40})",
        R"([3,2,1,0,40])",
        R"({"totalBreaks":3,"completedBreaks":2,"skippedBreaks":1,"snoozedBreaks":0,"totalBreakTime":4)",
        "",
        "not json",
        "{\"totalBreaks\":3,\"completedBreaks\":2,\"skippedBreaks\":1,\"snoozedBreaks\":0,\"totalBreakTime\":"
        "40,"
        "\"note\":\"\xff\xfe\"}",
    };
    for (const auto& text : cases)
        EXPECT_EQ(BreakStatistics::fromJson(text), std::nullopt) << text;
}

TEST(BreakStatistics, CompletionRateTruncatesTowardZero)
{
    struct Case {
        std::int64_t total;
        std::int64_t completed;
        int rate;
    };
    const std::vector<Case> cases{
        {3, 2, 66},
        {0, 0, 0},
        {1, 1, 100},
        {3, 0, 0},
        {7, 5, 71},
        {-4, 2, 0},
        // Hand-edited counters saturate rather than overflow.
        {1, std::numeric_limits<std::int64_t>::max(), INT_MAX},
        {1, std::numeric_limits<std::int64_t>::min(), INT_MIN},
    };
    for (const auto& c : cases) {
        BreakStatistics stats;
        stats.totalBreaks = c.total;
        stats.completedBreaks = c.completed;
        EXPECT_EQ(completionRate(stats), c.rate) << c.completed << "/" << c.total;
    }
}

TEST(BreakSession, RunningSessionsHaveFreshIdsAndRoundTripThroughJson)
{
    const BreakSession running = BreakSession::begin(kNoon);
    EXPECT_EQ(running.startTime, kNoon);
    EXPECT_EQ(running.endTime, kNoon);
    EXPECT_FALSE(running.wasCompleted || running.wasSkipped || running.wasSnoozed);
    EXPECT_NE(BreakSession::begin(kNoon).id, running.id);

    BreakSession finished = running;
    finished.endTime = kNoon + Seconds(20.125);
    finished.wasCompleted = true;

    for (const BreakSession& session : {running, finished}) {
        const std::string text = session.toJson();
        EXPECT_EQ(BreakSession::fromJson(text), session) << text;
        const auto json = nlohmann::json::parse(text);
        EXPECT_EQ(json.at("id"), session.id.toString());
        EXPECT_EQ(json.at("startTime"), secondsSinceEpoch(session.startTime));
        EXPECT_EQ(json.at("endTime"), secondsSinceEpoch(session.endTime));
        EXPECT_EQ(json.at("wasCompleted"), session.wasCompleted);
        EXPECT_EQ(json.at("wasSkipped"), session.wasSkipped);
        EXPECT_EQ(json.at("wasSnoozed"), session.wasSnoozed);
    }

    const std::string id = running.id.toString();
    const std::vector<std::string> broken{
        R"({"id":")" + id + R"(","startTime":1,"endTime":2,"wasCompleted":true,"wasSkipped":false})",
        R"({"id":"nope","startTime":1,"endTime":2,"wasCompleted":true,"wasSkipped":false,"wasSnoozed":false})",
        R"({"id":")" + id +
            R"(","startTime":"1","endTime":2,"wasCompleted":true,"wasSkipped":false,"wasSnoozed":false})",
        R"({"id":")" + id +
            R"(","startTime":1,"endTime":2,"wasCompleted":1,"wasSkipped":false,"wasSnoozed":false})",
        "[]",
    };
    for (const auto& text : broken)
        EXPECT_EQ(BreakSession::fromJson(text), std::nullopt) << text;
}

} // namespace
} // namespace quilo

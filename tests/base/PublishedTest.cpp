// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/Published.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quilo {
namespace {

TEST(Published, NotifiesEveryAssignmentWithTheNewValueAlreadyInPlace)
{
    Published<int> value(1);
    std::vector<std::pair<int, int>> seen; // (delivered, read back)
    auto sub = value.changes([&](const int& v) { seen.emplace_back(v, value.get()); });

    value = 2;
    value = 2; // unchanged: still delivered
    value = 3;

    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{2, 2}, {2, 2}, {3, 3}}));
}

TEST(Published, SinkDeliversTheCurrentValueFirstAndChangesSkipsIt)
{
    Published<std::string> value("a");
    std::vector<std::string> sunk, changed;
    auto s1 = value.sink([&](const std::string& v) { sunk.push_back(v); });
    auto s2 = value.changes([&](const std::string& v) { changed.push_back(v); });
    value = "b";
    EXPECT_EQ(sunk, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(changed, (std::vector<std::string>{"b"}));
}

TEST(Published, AfterNotifyHookRunsOnceSubscribersHaveSeenTheValue)
{
    std::vector<std::string> order;
    Published<int> value(0, [&](const int& v) { order.push_back("store " + std::to_string(v)); });
    auto sub = value.changes([&](const int& v) { order.push_back("subscriber " + std::to_string(v)); });
    value = 5;
    EXPECT_EQ(order, (std::vector<std::string>{"subscriber 5", "store 5"}));
}

TEST(Published, DroppingOrCancellingASubscriptionStopsDelivery)
{
    Published<int> value(0);
    int calls = 0;
    {
        auto sub = value.changes([&](const int&) { ++calls; });
        value = 1;
    }
    value = 2;
    auto sub = value.changes([&](const int&) { ++calls; });
    sub.cancel();
    value = 3;
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(sub.isActive());
}

TEST(Published, CancellingAndSubscribingDuringADeliveryIsSafe)
{
    Published<int> value(0);
    std::vector<std::string> log;
    Subscription second;
    Subscription added;
    auto first = value.changes([&](const int& v) {
        log.push_back("first " + std::to_string(v));
        second.cancel(); // cancel a later subscriber mid-delivery
        if (!added.isActive())
            added = value.changes([&](const int& w) { log.push_back("added " + std::to_string(w)); });
    });
    second = value.changes([&](const int& v) { log.push_back("second " + std::to_string(v)); });
    Subscription self;
    self = value.changes([&](const int& v) {
        log.push_back("self " + std::to_string(v));
        self.cancel(); // cancel itself
    });

    value = 1;
    value = 2;

    // The cancelled subscriber is skipped at once; one added during delivery starts with the next.
    EXPECT_EQ(log, (std::vector<std::string>{"first 1", "self 1", "first 2", "added 2"}));
}

TEST(Published, ReassigningFromASubscriberDeliversBothValuesInOrder)
{
    Published<int> value(0);
    std::vector<int> seen;
    auto clamp = value.changes([&](const int& v) {
        if (v > 10)
            value = 10;
    });
    auto record = value.changes([&](const int& v) { seen.push_back(v); });
    value = 42;
    EXPECT_EQ(value.get(), 10);
    EXPECT_EQ(seen, (std::vector<int>{10, 42}));
}

TEST(Subscription, OutlivingItsSourceIsHarmless)
{
    Subscription sub;
    {
        Published<std::optional<int>> value;
        sub = value.changes([](const std::optional<int>&) {});
    }
    sub.cancel();
    SUCCEED();
}

// A value that changes by itself as time passes: brought up to date before every read, and
// told when the first subscriber is about to come and when the last has gone.
TEST(Published, DemandRefreshesEveryReadAndTellsWhenItIsWatched)
{
    Published<int> value(0);
    int source = 5;
    std::vector<std::string> demand;
    value.setDemand(
        [&](bool watched) {
            demand.push_back(watched ? "watched" : "unwatched");
            // Brought up to date for the newcomer, who is not told of it.
            if (watched)
                value = source;
        },
        [&] {
            if (value.get() != source)
                value = source;
        });
    EXPECT_EQ(value.get(), 5);

    source = 6;
    std::vector<int> first, second;
    auto a = value.changes([&](const int& v) { first.push_back(v); });
    auto b = value.sink([&](const int& v) { second.push_back(v); });
    value = 8;
    a.cancel();
    EXPECT_FALSE(demand.size() > 1) << "one subscriber is left";
    b.cancel();
    EXPECT_EQ(demand, (std::vector<std::string>{"watched", "unwatched"}));
    EXPECT_EQ(first, (std::vector<int>{8}));
    EXPECT_EQ(second, (std::vector<int>{6, 8}));
    EXPECT_FALSE(value.isWatched());
}

} // namespace
} // namespace quilo

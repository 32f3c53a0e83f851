// SPDX-License-Identifier: GPL-3.0-or-later
// Idle time from the compositor's idle notifications, over either protocol: the compositor says
// when the seat has been without input for the watch's threshold and when input came back.
#include "platform/wayland/WaylandIdleMonitor.h"

#include "WaylandFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quilo::test {
namespace {

struct Protocol {
    const char* name;
    bool idleNotify;
    bool kwinIdle;
};

class WaylandIdleMonitorTest : public WaylandFixture, public ::testing::WithParamInterface<Protocol> {
protected:
    void start(TestCompositor::Options options)
    {
        startCompositor(options);
        connect();
        idle = std::make_unique<WaylandIdleMonitor>(*connection, loop);
    }
    void start() { start({.idleNotify = GetParam().idleNotify, .kwinIdle = GetParam().kwinIdle}); }

    Subscription watch(double seconds, std::vector<std::string>& into)
    {
        return idle->watchIdle(
            seconds,
            [this, &into](double s) {
                into.push_back("idle");
                idleReported.push_back(s);
            },
            [&into] { into.push_back("active"); });
    }
    bool settleUntil(const std::function<bool()>& condition)
    {
        return TestCompositor::waitUntil([&] {
            settle();
            return condition();
        });
    }

    std::unique_ptr<WaylandIdleMonitor> idle;
    std::vector<std::string> events;
    std::vector<double> idleReported;
};

TEST_P(WaylandIdleMonitorTest, ReportsIdleAfterTheThresholdAndTheReturnAtTheFirstInput)
{
    start();
    ASSERT_TRUE(idle->isAvailable());
    EXPECT_EQ(idle->idleSeconds(), std::nullopt) << "not known before a watch has gone idle";

    auto subscription = watch(1.0, events);
    settle();
    const auto asked = compositor->idleNotifications();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].protocol, GetParam().name);
    EXPECT_EQ(asked[0].timeoutMs, 1000u);

    ASSERT_TRUE(settleUntil([&] { return !events.empty(); }));
    EXPECT_EQ(events, std::vector<std::string>{"idle"});
    EXPECT_GE(idleReported[0], 1.0);
    ASSERT_TRUE(idle->idleSeconds().has_value());
    EXPECT_GE(*idle->idleSeconds(), 1.0);

    compositor->userInput();
    ASSERT_TRUE(settleUntil([&] { return events.size() >= 2; }));
    EXPECT_EQ(idle->idleSeconds(), std::nullopt);
    // The watch waits for the next idle period again.
    ASSERT_TRUE(settleUntil([&] { return events.size() >= 3; }));
    EXPECT_EQ(events, (std::vector<std::string>{"idle", "active", "idle"}));
}

TEST_P(WaylandIdleMonitorTest, ReportsComeOnTheRunLoopAndStopWithTheirSubscription)
{
    start();
    std::vector<std::string> other;
    auto first = watch(1.0, events);
    auto second = watch(1.0, other);
    settle();
    ASSERT_TRUE(TestCompositor::waitUntil([&] {
        const auto n = compositor->idleNotifications();
        return n.size() == 2 && n[0].idle && n[1].idle;
    }));
    // Read from the compositor without running the loop: nothing is delivered yet.
    connection->roundtrip();
    EXPECT_TRUE(events.empty());
    first.cancel();
    loop.runPosted();
    EXPECT_TRUE(events.empty()) << "a cancelled watch reports nothing, also what was queued";
    EXPECT_EQ(other, std::vector<std::string>{"idle"});
    settle();
    EXPECT_EQ(compositor->idleNotifications().size(), 1u) << "its notification is destroyed";

    compositor->userInput();
    ASSERT_TRUE(settleUntil([&] { return other.size() >= 2; }));
    EXPECT_EQ(other, (std::vector<std::string>{"idle", "active"}));
    EXPECT_TRUE(events.empty());
}

TEST_P(WaylandIdleMonitorTest, ALostCompositorMeansNoIdleInformation)
{
    start();
    auto subscription = watch(1.0, events);
    compositor->stop();
    connection->roundtrip();
    loop.runPosted();
    EXPECT_FALSE(idle->isAvailable());
    EXPECT_EQ(idle->idleSeconds(), std::nullopt);
    EXPECT_FALSE(watch(1.0, events).isActive());
    EXPECT_TRUE(events.empty());
}

INSTANTIATE_TEST_SUITE_P(Protocols, WaylandIdleMonitorTest,
                         ::testing::Values(Protocol{"ext-idle-notify", true, false},
                                           Protocol{"org_kde_kwin_idle", false, true}),
                         [](const auto& info) {
                             return info.param.idleNotify ? "ExtIdleNotify" : "KWinIdle";
                         });

class WaylandIdleProtocolChoiceTest : public WaylandFixture {};

TEST_F(WaylandIdleProtocolChoiceTest, TheStandardProtocolIsPreferredOverKWinsOlderOne)
{
    startCompositor({.idleNotify = true, .kwinIdle = true});
    connect();
    WaylandIdleMonitor idle(*connection, loop);
    auto subscription = idle.watchIdle(
        5.0, [](double) {}, [] {});
    settle();
    const auto asked = compositor->idleNotifications();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].protocol, "ext-idle-notify");
    EXPECT_EQ(asked[0].timeoutMs, 5000u);
}

TEST_F(WaylandIdleProtocolChoiceTest, WithoutEitherProtocolThereIsNoIdleInformation)
{
    startCompositor({.idleNotify = false, .kwinIdle = false});
    connect();
    WaylandIdleMonitor idle(*connection, loop);
    EXPECT_FALSE(idle.isAvailable());
    EXPECT_EQ(idle.idleSeconds(), std::nullopt);
    EXPECT_FALSE(idle.watchIdle(
                         5.0, [](double) {}, [] {})
                     .isActive());
}

} // namespace
} // namespace quilo::test

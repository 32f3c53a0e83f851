// SPDX-License-Identifier: GPL-3.0-or-later
// Idle time from Mutter's idle monitor, against a fake of it on a private session bus.
#include "platform/gnome/MutterIdleMonitor.h"

#include "DBusTestBus.h"
#include "FakeMutterIdleMonitor.h"
#include "app/QtRunLoop.h"

#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace quilo {
namespace {

using test::DBusTestBus;
using test::FakeMutterIdleMonitor;

constexpr int waitMs = 10000; // a bound for a broken test, not a timing expectation

class MutterIdleMonitorTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!m_bus.isRunning())
            GTEST_SKIP() << m_bus.error().toStdString();
    }
    void startMutter()
    {
        m_mutter = std::make_unique<FakeMutterIdleMonitor>(m_bus.connect());
        ASSERT_TRUE(m_mutter->isUp());
    }
    Subscription watch(double seconds)
    {
        return m_idle->watchIdle(
            seconds,
            [this](double s) {
                m_events.push_back("idle");
                m_idleReported.push_back(s);
            },
            [this] { m_events.push_back("active"); });
    }
    bool eventsReach(std::size_t n)
    {
        return QTest::qWaitFor([&] { return m_events.size() >= n; }, waitMs);
    }
    bool mutterHas(std::size_t idleWatches, std::size_t activeWatches)
    {
        return QTest::qWaitFor(
            [&] {
                return m_mutter->idleWatches().size() == idleWatches &&
                       m_mutter->userActiveWatches() == activeWatches;
            },
            waitMs);
    }
    // Lets any report that is on its way arrive.
    void drain() { QTest::qWait(100); }

    DBusTestBus m_bus;
    QtRunLoop m_loop;
    std::unique_ptr<FakeMutterIdleMonitor> m_mutter;
    std::unique_ptr<MutterIdleMonitor> m_idle;
    std::vector<std::string> m_events;
    std::vector<double> m_idleReported;
};

TEST_F(MutterIdleMonitorTest, AnIdleWatchOfTheThresholdThenAUserActiveWatchForTheReturn)
{
    startMutter();
    m_idle = std::make_unique<MutterIdleMonitor>(m_bus.connect(), m_loop);
    ASSERT_TRUE(m_idle->isAvailable());
    auto subscription = watch(1.5);
    ASSERT_TRUE(mutterHas(1, 0));
    EXPECT_EQ(m_mutter->idleWatches().begin()->second, 1500u) << "the interval in milliseconds";
    EXPECT_EQ(m_idle->idleSeconds(), std::nullopt);

    m_mutter->idleFor(1000);
    drain();
    EXPECT_TRUE(m_events.empty());
    m_mutter->idleFor(1500);
    ASSERT_TRUE(eventsReach(1));
    EXPECT_EQ(m_idleReported[0], 1.5);
    ASSERT_TRUE(m_idle->idleSeconds());
    EXPECT_GE(*m_idle->idleSeconds(), 1.5);
    ASSERT_TRUE(mutterHas(1, 1)) << "a user-active watch once idle";

    m_mutter->input();
    ASSERT_TRUE(eventsReach(2));
    EXPECT_EQ(m_idle->idleSeconds(), std::nullopt);
    // Mutter fires the same idle watch again at the next idle period.
    m_mutter->idleFor(2000);
    ASSERT_TRUE(eventsReach(3));
    EXPECT_EQ(m_events, (std::vector<std::string>{"idle", "active", "idle"}));
}

TEST_F(MutterIdleMonitorTest, OnlyMuttersOwnSignalsForOurWatchesCount)
{
    startMutter();
    m_idle = std::make_unique<MutterIdleMonitor>(m_bus.connect(), m_loop);
    auto subscription = watch(1.0);
    ASSERT_TRUE(mutterHas(1, 0));
    const std::uint32_t ours = m_mutter->idleWatches().begin()->first;

    // Another client sends the signal from the same path with our id.
    test::FakeDBusService impostor(m_bus.connect(), QStringLiteral("org.example.Impostor"));
    impostor.handle(QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core"),
                    [](const QDBusMessage& call) { return call.createReply(); });
    impostor.emitSignal(QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core"),
                        QStringLiteral("org.gnome.Mutter.IdleMonitor"), QStringLiteral("WatchFired"),
                        {QVariant::fromValue(uint(ours))});
    // Mutter fires an id that is not ours (another client's watch).
    m_mutter->fire(ours + 100);
    drain();
    EXPECT_TRUE(m_events.empty());

    m_mutter->fire(ours);
    ASSERT_TRUE(eventsReach(1));
    EXPECT_EQ(m_events, std::vector<std::string>{"idle"});
}

TEST_F(MutterIdleMonitorTest, DroppingTheSubscriptionRemovesItsWatchesAndItsReports)
{
    startMutter();
    m_idle = std::make_unique<MutterIdleMonitor>(m_bus.connect(), m_loop);
    std::vector<std::string> other;
    auto first = watch(1.0);
    auto second = m_idle->watchIdle(
        1.0, [&](double) { other.push_back("idle"); }, [&] { other.push_back("active"); });
    ASSERT_TRUE(mutterHas(2, 0));
    m_mutter->idleFor(1000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return other.size() == 1 && m_events.size() == 1; }, waitMs));
    ASSERT_TRUE(mutterHas(2, 2));

    first.cancel();
    ASSERT_TRUE(mutterHas(1, 1)) << "its idle and user-active watches are removed";
    m_mutter->input();
    ASSERT_TRUE(QTest::qWaitFor([&] { return other.size() == 2; }, waitMs));
    drain();
    EXPECT_EQ(m_events, std::vector<std::string>{"idle"});
}

TEST_F(MutterIdleMonitorTest, ARestartedMutterGetsTheWatchesAgain)
{
    startMutter();
    m_idle = std::make_unique<MutterIdleMonitor>(m_bus.connect(), m_loop);
    auto subscription = watch(1.0);
    ASSERT_TRUE(mutterHas(1, 0));
    m_mutter->idleFor(1000);
    ASSERT_TRUE(eventsReach(1));

    m_mutter->goAway();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_idle->isAvailable(); }, waitMs));
    m_mutter.reset();
    startMutter();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_idle->isAvailable(); }, waitMs));
    // Idle when the old one went: the new one is asked for the return as well.
    ASSERT_TRUE(mutterHas(1, 1));
    m_mutter->input();
    ASSERT_TRUE(eventsReach(2));
    m_mutter->idleFor(1000);
    ASSERT_TRUE(eventsReach(3));
    EXPECT_EQ(m_events, (std::vector<std::string>{"idle", "active", "idle"}));
}

TEST_F(MutterIdleMonitorTest, AWatchMadeWithoutMutterIsMadeWhenItComes)
{
    m_idle = std::make_unique<MutterIdleMonitor>(m_bus.connect(), m_loop);
    EXPECT_FALSE(m_idle->isAvailable());
    EXPECT_EQ(m_idle->idleSeconds(), std::nullopt);
    auto subscription = watch(2.0);
    startMutter();
    ASSERT_TRUE(mutterHas(1, 0));
    EXPECT_EQ(m_mutter->idleWatches().begin()->second, 2000u);
    m_mutter->idleFor(2000);
    ASSERT_TRUE(eventsReach(1));
}

} // namespace
} // namespace quilo

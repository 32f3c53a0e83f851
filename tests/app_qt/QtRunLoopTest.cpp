// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/QtRunLoop.h"
#include "app/TerminationSignals.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

namespace quilo {
namespace {

QCoreApplication& app()
{
    static int argc = 1;
    static char name[] = "test_app_qt";
    static char* argv[] = {name, nullptr};
    static auto* instance = new QCoreApplication(argc, argv);
    return *instance;
}

class QtRunLoopTest : public ::testing::Test {
protected:
    void SetUp() override { app(); }
    // Pumps the event loop until `done` holds (or a generous deadline passes).
    static bool pumpUntil(const std::function<bool()>& done) { return QTest::qWaitFor(done, 10000); }

    QtRunLoop loop;
};

TEST_F(QtRunLoopTest, PostedWorkRunsLaterInOrderNeverInsidePost)
{
    std::vector<std::string> log;
    loop.post([&] { log.push_back("a"); });
    loop.post([&] {
        log.push_back("b");
        loop.post([&] { log.push_back("c"); });
    });
    EXPECT_TRUE(log.empty());
    ASSERT_TRUE(pumpUntil([&] { return log.size() == 3; }));
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(QtRunLoopTest, OneShotFiresOnceAndRepeatingStopsWhenInvalidatedFromItsCallback)
{
    int once = 0;
    int repeats = 0;
    Timer oneShot = loop.schedule(0.001, false, [&] { ++once; });
    Timer repeating;
    repeating = loop.schedule(
        0.001, true,
        [&] {
            if (++repeats == 3)
                repeating.invalidate();
        },
        TimerPrecision::coarse);
    ASSERT_TRUE(pumpUntil([&] { return once == 1 && repeats == 3; }));
    QTest::qWait(50);
    EXPECT_EQ(once, 1);
    EXPECT_EQ(repeats, 3);
    EXPECT_FALSE(oneShot.isValid());
    EXPECT_FALSE(repeating.isValid());
}

TEST_F(QtRunLoopTest, DroppingTheHandleStopsTheTimer)
{
    int fired = 0;
    {
        Timer timer = loop.schedule(0.001, true, [&] { ++fired; });
    }
    QTest::qWait(50);
    EXPECT_EQ(fired, 0);
}

TEST_F(QtRunLoopTest, TerminationSignalsArriveOnTheLoopNotInTheHandler)
{
    std::vector<int> received;
    TerminationSignals handler([&](int signal) { received.push_back(signal); });
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        std::raise(sig);
        EXPECT_TRUE(received.empty() || received.back() != sig);  // nothing runs inside the handler
        ASSERT_TRUE(pumpUntil([&] { return !received.empty() && received.back() == sig; }));
    }
    EXPECT_EQ(received, (std::vector<int>{SIGTERM, SIGINT, SIGHUP}));
}

}  // namespace
}  // namespace quilo

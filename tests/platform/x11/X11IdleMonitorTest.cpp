// SPDX-License-Identifier: GPL-3.0-or-later
// Idle time from the X server's IDLETIME counter: alarms report the user going idle and coming
// back (XTEST input counts as the user's), with nothing polled in between.
// Google Test first: Xlib's macros (None, Bool) break its headers.
#include <gtest/gtest.h>

#include "platform/x11/X11IdleMonitor.h"

#include "base/VirtualRunLoop.h"
#include "platform/x11/TestClient.h"
#include "platform/x11/XTestFixture.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <string>
#include <vector>

namespace quilo {
namespace {

using test::TestClient;
using test::XTestFixture;

class X11IdleMonitorTest : public XTestFixture {
protected:
    // The user touches the keyboard (a Shift press, which no window minds).
    void input()
    {
        const KeyCode shift = XKeysymToKeycode(client->display(), XK_Shift_L);
        XTestFakeKeyEvent(client->display(), shift, True, CurrentTime);
        XTestFakeKeyEvent(client->display(), shift, False, CurrentTime);
        XSync(client->display(), False);
    }

    std::function<void(double)> recordIdle()
    {
        return [this](double seconds) {
            events.push_back("idle");
            idleReported.push_back(seconds);
        };
    }
    std::function<void()> recordActive()
    {
        return [this] { events.push_back("active"); };
    }

    std::vector<std::string> events;
    std::vector<double> idleReported;
};

TEST_F(X11IdleMonitorTest, ReportsIdleAfterTheThresholdAndTheReturnAtTheFirstInput)
{
    X11IdleMonitor idle(*connection, loop);
    ASSERT_TRUE(idle.isAvailable());
    input();
    ASSERT_TRUE(idle.idleSeconds().has_value());
    EXPECT_LT(*idle.idleSeconds(), 1.0);

    auto watch = idle.watchIdle(1.0, recordIdle(), recordActive());
    ASSERT_TRUE(pumpUntil([&] { return !events.empty(); }));
    EXPECT_EQ(events, std::vector<std::string>{"idle"});
    EXPECT_GE(idleReported[0], 1.0);
    EXPECT_GE(*idle.idleSeconds(), 1.0);

    input();
    ASSERT_TRUE(pumpUntil([&] { return events.size() >= 2; }));
    EXPECT_LT(*idle.idleSeconds(), 1.0);
    // The watch waits for the next idle period again.
    ASSERT_TRUE(pumpUntil([&] { return events.size() >= 3; }));
    EXPECT_EQ(events, (std::vector<std::string>{"idle", "active", "idle"}));
}

TEST_F(X11IdleMonitorTest, AWatchMadeWhileTheUserIsAlreadyIdleReportsAtOnce)
{
    X11IdleMonitor idle(*connection, loop);
    input();
    ASSERT_TRUE(pumpUntil([&] { return idle.idleSeconds().value_or(0) >= 1.5; }));
    auto watch = idle.watchIdle(1.0, recordIdle(), recordActive());
    ASSERT_TRUE(pumpUntil([&] { return !events.empty(); }));
    EXPECT_EQ(events, std::vector<std::string>{"idle"});
    EXPECT_GE(idleReported[0], 1.5);
}

TEST_F(X11IdleMonitorTest, ReportsComeOnTheRunLoopAndStopWithTheirSubscription)
{
    X11IdleMonitor idle(*connection, loop);
    input();
    std::vector<std::string> other;
    auto watch = idle.watchIdle(1.0, recordIdle(), recordActive());
    auto second = idle.watchIdle(
        1.0, [&](double) { other.push_back("idle"); }, [&] { other.push_back("active"); });
    // Read from the server without running the loop: nothing is delivered yet.
    ASSERT_TRUE(client->waitUntil([&] { return idle.idleSeconds().value_or(0) >= 1.2; }));
    connection->sync();
    EXPECT_TRUE(events.empty());
    watch.cancel();
    ASSERT_TRUE(pumpUntil([&] { return !other.empty(); }));
    EXPECT_TRUE(events.empty()) << "a cancelled watch reports nothing, also what was queued";
    input();
    ASSERT_TRUE(pumpUntil([&] { return other.size() >= 2; }));
    EXPECT_EQ(other, (std::vector<std::string>{"idle", "active"}));
}

TEST_F(X11IdleMonitorTest, ALostServerMeansNoIdleInformation)
{
    X11IdleMonitor idle(*connection, loop);
    auto watch = idle.watchIdle(1.0, recordIdle(), recordActive());
    client.reset();
    server().stop();
    connection->sync();
    loop.runPosted();
    EXPECT_FALSE(idle.isAvailable());
    EXPECT_EQ(idle.idleSeconds(), std::nullopt);
    EXPECT_FALSE(idle.watchIdle(1.0, recordIdle(), recordActive()).isActive());
}

} // namespace
} // namespace quilo

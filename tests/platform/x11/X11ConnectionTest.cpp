// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/x11/X11Connection.h"

#include "base/VirtualRunLoop.h"
#include "platform/linux/QtTestApp.h"
#include "platform/x11/XorgFixture.h"

#include <QCoreApplication>

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <gtest/gtest.h>

#include <chrono>

namespace quilo {
namespace {

using test::XorgFixture;

class X11ConnectionTest : public XorgFixture {
protected:
    VirtualRunLoop loop;
};

TEST_F(X11ConnectionTest, OpensTheServerAndFindsItsExtensions)
{
    X11Connection connection(loop, displayName());
    ASSERT_TRUE(connection.isUsable());
    EXPECT_EQ(connection.displayName(), displayName());
    EXPECT_NE(connection.rootWindow(), 0u);
    EXPECT_TRUE(connection.randr().present);
    EXPECT_GE(connection.randr().majorVersion * 100 + connection.randr().minorVersion, 105);
    EXPECT_TRUE(connection.xinput().present);
}

TEST(X11ConnectionWithoutServer, AnUnreachableDisplayIsNeverUsable)
{
    VirtualRunLoop loop;
    X11Connection connection(loop, ":4095");
    EXPECT_FALSE(connection.isUsable());
    EXPECT_FALSE(connection.sync());
    connection.dispatchPending(); // nothing to read, nothing to crash on
}

// Xlib's default handler exits on any protocol error; a gamma request for a CRTC that no
// longer exists must instead fail only that request.
TEST_F(X11ConnectionTest, ProtocolErrorsAreTrappedOrIgnoredNeverFatal)
{
    X11Connection connection(loop, displayName());
    ASSERT_TRUE(connection.isUsable());
    const RRCrtc noSuchCrtc = 0x7ffffff0;
    {
        X11Connection::ErrorTrap trap(connection);
        XRRGetCrtcGammaSize(connection.display(), noSuchCrtc);
        EXPECT_TRUE(trap.failed());
        EXPECT_NE(trap.errorCode(), 0);
    }
    {
        X11Connection::ErrorTrap trap(connection);
        XRRFreeGamma(XRRGetCrtcGamma(connection.display(), noSuchCrtc));
        // A later request in the same trap does not hide the first failure.
        XSync(connection.display(), False);
        EXPECT_TRUE(trap.failed());
    }
    {
        X11Connection::ErrorTrap clean(connection);
        XRRFreeScreenResources(XRRGetScreenResourcesCurrent(connection.display(), connection.rootWindow()));
        EXPECT_FALSE(clean.failed());
    }
    // Outside a trap the error is reported on standard error and the process goes on.
    XRRGetCrtcGammaSize(connection.display(), noSuchCrtc);
    EXPECT_TRUE(connection.sync());
}

TEST_F(X11ConnectionTest, EventsReachTheHandlersAfterARoundTrip)
{
    X11Connection connection(loop, displayName());
    ASSERT_TRUE(connection.isUsable());
    int screenChanges = 0;
    auto handler = connection.addEventHandler([&](XEvent& event) {
        if (event.type == connection.randr().eventBase + RRScreenChangeNotify)
            ++screenChanges;
    });
    XRRSelectInput(connection.display(), connection.rootWindow(), RRScreenChangeNotifyMask);
    ASSERT_TRUE(connection.sync());
    ASSERT_EQ(server().xrandr({"--output", "DUMMY1", "--off"}), 0);
    ASSERT_TRUE(connection.sync());
    EXPECT_GE(screenChanges, 1);

    // A cancelled handler hears nothing more.
    const int before = screenChanges;
    handler.cancel();
    ASSERT_EQ(server().xrandr({"--output", "DUMMY1", "--auto"}), 0);
    ASSERT_TRUE(connection.sync());
    EXPECT_EQ(screenChanges, before);
}

// With a Qt application the socket notifier reads the events on the run loop by itself.
TEST_F(X11ConnectionTest, TheSocketNotifierDispatchesWithoutAnyCall)
{
    auto& app = test::qtTestApp();
    (void)app;
    X11Connection connection(loop, displayName());
    ASSERT_TRUE(connection.isUsable());
    int screenChanges = 0;
    auto handler = connection.addEventHandler([&](XEvent& event) {
        if (event.type == connection.randr().eventBase + RRScreenChangeNotify)
            ++screenChanges;
    });
    XRRSelectInput(connection.display(), connection.rootWindow(), RRScreenChangeNotifyMask);
    connection.flush();
    ASSERT_EQ(server().xrandr({"--output", "DUMMY2", "--off"}), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (screenChanges == 0 && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_GE(screenChanges, 1);
}

// The session ending takes the server away: the connection must report it once, on the run
// loop, and every later call must be a harmless no-op (no exit from inside Xlib, no spinning
// on the closed socket).
TEST_F(X11ConnectionTest, ALostServerIsReportedOnceAndLeavesTheProcessRunning)
{
    X11Connection connection(loop, displayName());
    ASSERT_TRUE(connection.isUsable());
    int lost = 0;
    auto observer = connection.onConnectionLost([&] { ++lost; });

    server().stop();
    EXPECT_FALSE(connection.sync());
    EXPECT_TRUE(connection.isLost());
    EXPECT_FALSE(connection.isUsable());
    EXPECT_EQ(lost, 0) << "reported from inside the failing call";
    loop.runPosted();
    EXPECT_EQ(lost, 1);

    EXPECT_FALSE(connection.sync());
    connection.dispatchPending();
    connection.flush();
    loop.runPosted();
    EXPECT_EQ(lost, 1);
}

} // namespace
} // namespace quilo

// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wayland/WlrToplevelWorkspace.h"

#include "WaylandFixture.h"
#include "base/NotificationCenter.h"
#include "breaks/AppMonitorService.h"
#include "breaks/MeetingDetectorService.h"

#include <gtest/gtest.h>

namespace quilo::test {
namespace {

// Opens, activates, full-screens and closes toplevels in a test compositor and checks what
// WlrToplevelWorkspace makes of them. start() adds two outputs, connects, builds the workspace and
// subscribes, after which activation reports collect in reported. takeReports() settles, turns
// them into identifiers and empties the list, so consecutive calls check consecutive steps. Tests
// that query the workspace directly settle first, so that the compositor's changes have arrived.
// One test puts a MeetingDetectorService on top to check the two together.
class WlrToplevelWorkspaceTest : public WaylandFixture {
protected:
    void start(TestCompositor::Options options = {})
    {
        startCompositor(options);
        // DP-1 is the main screen in the checks below. DP-2 differs in place and size, so the two
        // rectangles cannot be mistaken for each other.
        compositor->addOutput({"DP-1", 0, 0, 1920, 1080});
        compositor->addOutput({"DP-2", 1920, 0, 1280, 1024});
        connect();
        workspace = std::make_unique<WlrToplevelWorkspace>(*connection, *outputs, loop);
        activations = workspace->onApplicationActivated(
            [this](const std::optional<RunningApplication>& app) { reported.push_back(app); });
    }
    // The identifiers reported since the last call ("-" for none).
    std::vector<std::string> takeReports()
    {
        settle();
        std::vector<std::string> ids;
        // A "?" would mean an application reported without an identifier, which is not the same as
        // no application.
        for (const auto& app : reported)
            ids.push_back(app ? app->bundleIdentifier.value_or("?") : "-");
        reported.clear();
        return ids;
    }

    std::unique_ptr<WlrToplevelWorkspace> workspace;
    Subscription activations;
    std::vector<std::optional<RunningApplication>> reported;
};

TEST_F(WlrToplevelWorkspaceTest, TheActivatedToplevelIsTheFrontmostApplicationByItsAlias)
{
    start();
    const int terminal = compositor->addToplevel("foot", "~");
    const int zoom = compositor->addToplevel("us.zoom.Zoom", "Zoom Meeting");
    // A second window of the same application: three toplevels must give two entries below.
    compositor->addToplevel("foot", "second terminal");
    compositor->activate(zoom);
    // The app id us.zoom.Zoom comes out under its alias, while foot has none and keeps its own id.
    EXPECT_EQ(takeReports(), std::vector<std::string>{"us.zoom.xos"});
    ASSERT_TRUE(workspace->frontmostApplication());
    EXPECT_EQ(workspace->frontmostApplication()->localizedName, "Zoom Meeting");

    const auto apps = workspace->runningApplications();
    ASSERT_EQ(apps.size(), 2u) << "one entry per application";
    EXPECT_EQ(apps[0].bundleIdentifier, "foot");
    EXPECT_FALSE(apps[0].isActive);
    EXPECT_EQ(apps[1].bundleIdentifier, "us.zoom.xos");
    EXPECT_TRUE(apps[1].isActive);

    compositor->activate(terminal);
    EXPECT_EQ(takeReports(), std::vector<std::string>{"foot"});
    // Focus on nothing (the desktop), and a closed active toplevel with nothing else active.
    compositor->activate(-1);
    EXPECT_EQ(takeReports(), std::vector<std::string>{"-"});
    // Nothing settles between activating and closing, so both changes are pending together; they
    // must still give two reports in this order.
    compositor->activate(zoom);
    compositor->closeToplevel(zoom);
    EXPECT_EQ(takeReports(), (std::vector<std::string>{"us.zoom.xos", "-"}));
    EXPECT_EQ(workspace->frontmostApplication(), std::nullopt);
    // Both foot windows are still open and count as one application.
    EXPECT_EQ(workspace->runningApplications().size(), 1u);
}

TEST_F(WlrToplevelWorkspaceTest, ToplevelsPresentAtStartAreKnownAtOnce)
{
    startCompositor();
    compositor->addOutput({"DP-1"});
    // Opened and activated before connect(), and nothing settles after the workspace is built, so
    // it has to learn of this toplevel during construction.
    const int slack = compositor->addToplevel("Slack", "general");
    compositor->activate(slack);
    connect();
    WlrToplevelWorkspace ws(*connection, *outputs, loop);
    ASSERT_TRUE(ws.frontmostApplication());
    EXPECT_EQ(ws.frontmostApplication()->bundleIdentifier, "com.tinyspeck.slackmacgap");
}

TEST_F(WlrToplevelWorkspaceTest, FullScreenToplevelsAreWindowsTheSizeOfTheirOutput)
{
    start();
    const int video = compositor->addToplevel("mpv", "film");
    // An ordinary toplevel yields no window, because the protocol does not tell its geometry. The
    // list is empty but present, unlike the nullopt given when the protocol is missing.
    EXPECT_EQ(workspace->onScreenWindows(), std::vector<WindowInfo>{});
    compositor->setFullscreen(video, true, "DP-2");
    settle();
    // The protocol tells which output a toplevel is on, so a full-screen one is given that
    // output's rectangle, here DP-2's.
    EXPECT_EQ(workspace->onScreenWindows(), (std::vector<WindowInfo>{{{1920, 0, 1280, 1024}, 0}}));
    EXPECT_EQ(workspace->mainScreenFrame(), (Rect{0, 0, 1920, 1080}));
    EXPECT_EQ(AppMonitorService::fillsMainScreen(workspace->onScreenWindows(), workspace->mainScreenFrame()),
              false)
        << "full screen on the other output does not fill the main screen";

    // Goes from one output to the other without leaving full screen; the window must now take
    // DP-1's 1920 by 1080.
    compositor->setFullscreen(video, true, "DP-1");
    settle();
    EXPECT_EQ(AppMonitorService::fillsMainScreen(workspace->onScreenWindows(), workspace->mainScreenFrame()),
              true);
    compositor->setFullscreen(video, false);
    settle();
    EXPECT_EQ(workspace->onScreenWindows(), std::vector<WindowInfo>{});
}

// The meeting detector over the real protocol: a meeting application activated, then left.
TEST_F(WlrToplevelWorkspaceTest, AMeetingApplicationActivatedAndLeftStartsAndEndsTheMeeting)
{
    start();
    const int teams = compositor->addToplevel("teams-for-linux", "Daily stand-up");
    const int editor = compositor->addToplevel("org.gnome.TextEditor", "notes");
    NotificationCenter center;
    MeetingDetectorService detector(*workspace, loop, center);
    detector.startMonitoring();
    // The meeting application is open but not activated, which does not count as a meeting.
    EXPECT_FALSE(detector.isInMeeting.get());

    compositor->activate(teams);
    settle();
    EXPECT_TRUE(detector.isInMeeting.get());
    // The name is the toplevel's title, not its app id.
    EXPECT_EQ(detector.currentMeetingApp.get(), "Daily stand-up");

    compositor->activate(editor);
    settle();
    EXPECT_FALSE(detector.isInMeeting.get());

    // Left for nothing at all: the five-second poll ends it.
    compositor->activate(teams);
    settle();
    // The meeting has to be running again, or the last check would pass without the poll doing
    // anything.
    ASSERT_TRUE(detector.isInMeeting.get());
    compositor->activate(-1);
    settle();
    // Advances the test's loop by the poll interval, so no real time has to pass.
    loop.advance(5.0);
    EXPECT_FALSE(detector.isInMeeting.get());
}

TEST_F(WlrToplevelWorkspaceTest, WithoutTheProtocolThereIsNoInformationSaidOnce)
{
    testing::internal::CaptureStderr();
    TestCompositor::Options options;
    options.foreignToplevel = false;
    start(options);
    // This toplevel exists but cannot be seen without the protocol, so the empty answers below are
    // not for want of windows.
    compositor->addToplevel("us.zoom.Zoom");
    settle();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("wlr-foreign-toplevel-management"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(workspace->frontmostApplication(), std::nullopt);
    EXPECT_TRUE(workspace->runningApplications().empty());
    // nullopt says that nothing is known, where an empty list would say that no window is full
    // screen.
    EXPECT_EQ(workspace->onScreenWindows(), std::nullopt);
    // The outputs come by another route, so the main screen is still known.
    EXPECT_EQ(workspace->mainScreenFrame(), (Rect{0, 0, 1920, 1080}));
}

TEST_F(WlrToplevelWorkspaceTest, HostileTextIsCappedAndMadeValid)
{
    start();
    const std::string huge(3000, 'x'); // a Wayland message holds at most 4096 bytes
    // The bytes ff and fe never occur in UTF-8, and the closing c3 opens a two-byte character that
    // never ends. The app id is 3 + 2 + 3000 = 3005 bytes long, far over the 255 checked below.
    const int t = compositor->addToplevel("bad\xff\xfe" + huge, "\x01title\xc3");
    compositor->activate(t);
    settle();
    const auto app = workspace->frontmostApplication();
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->bundleIdentifier);
    EXPECT_LE(app->bundleIdentifier->size(), 255u);
    EXPECT_TRUE(app->bundleIdentifier->starts_with("bad\xef\xbf\xbd")) << "invalid bytes become U+FFFD";
    EXPECT_EQ(app->localizedName->find('\x01'), std::string::npos);
}

} // namespace
} // namespace quilo::test

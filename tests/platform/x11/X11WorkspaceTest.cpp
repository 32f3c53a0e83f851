// SPDX-License-Identifier: GPL-3.0-or-later
// The workspace as a real window manager (openbox) publishes it: activations, the running
// applications with the identifiers the services know, the on-screen windows and the main
// screen, and what happens when an application writes garbage into its window properties.
// Google Test first: Xlib's macros (None, Bool) break its headers.
#include <gtest/gtest.h>

#include "platform/x11/X11Workspace.h"

#include "base/VirtualRunLoop.h"
#include "platform/x11/OpenboxProcess.h"
#include "platform/common/PropertyText.h"
#include "platform/common/UrlOpener.h"
#include "platform/x11/TestClient.h"
#include "platform/x11/XorgFixture.h"
#include "support/TestEnvironment.h"

#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace quilo {
namespace {

using test::OpenboxProcess;
using test::TestClient;
using test::XorgFixture;
using Spec = TestClient::WindowSpec;

// Process identifiers the test windows claim; no such processes need to exist.
constexpr long zoomPid = 910001;
constexpr long chromePid = 910002;
constexpr long terminalPid = 910003;

class X11WorkspaceTest : public XorgFixture {
protected:
    void SetUp() override
    {
        XorgFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (const auto reason = OpenboxProcess::missingReason(); !reason.empty())
            GTEST_SKIP() << reason;
        windowManager = std::make_unique<OpenboxProcess>(displayName());
        ASSERT_TRUE(windowManager->isRunning()) << windowManager->failure();
        connection = std::make_unique<X11Connection>(loop, displayName());
        client = std::make_unique<TestClient>(displayName());
        ASSERT_TRUE(connection->isUsable());
        ASSERT_TRUE(client->isOpen());
        workspace = std::make_unique<X11Workspace>(*connection, loop);
    }
    void TearDown() override
    {
        workspace.reset();
        client.reset();
        connection.reset();
        windowManager.reset();
        XorgFixture::TearDown();
    }

    // Maps the window and waits until the window manager manages it.
    ::Window open(const Spec& spec)
    {
        const ::Window window = client->createWindow(spec);
        EXPECT_TRUE(client->waitUntil([&] { return client->isManaged(window); })) << spec.instance;
        return window;
    }

    void activate(::Window window)
    {
        client->activate(window);
        EXPECT_TRUE(client->waitUntil([&] { return client->activeWindow() == window; }));
    }

    // Runs the workspace's side (its connection and run loop) until `done`.
    bool pumpUntil(const std::function<bool()>& done)
    {
        return client->waitUntil([&] {
            connection->sync();
            loop.runPosted();
            return done();
        });
    }

    VirtualRunLoop loop;
    std::unique_ptr<OpenboxProcess> windowManager;
    std::unique_ptr<X11Connection> connection;
    std::unique_ptr<TestClient> client;
    std::unique_ptr<X11Workspace> workspace;
};

TEST_F(X11WorkspaceTest, ActivationsReportTheApplicationsUnderTheirKnownIdentifiers)
{
    const auto zoom =
        open({.instance = "zoom", .windowClass = "zoom", .name = "Zoom Meeting", .pid = zoomPid});
    const auto chrome = open({.instance = "google-chrome",
                              .windowClass = "Google-chrome",
                              .name = "Meet - Google Chrome",
                              .pid = chromePid});
    const auto terminal =
        open({.instance = "xterm", .windowClass = "XTerm", .name = "Terminal", .pid = terminalPid});

    std::vector<std::optional<RunningApplication>> reports;
    auto subscription = workspace->onApplicationActivated(
        [&](const std::optional<RunningApplication>& a) { reports.push_back(a); });

    activate(zoom);
    ASSERT_TRUE(pumpUntil([&] { return reports.size() == 1; }));
    activate(chrome);
    ASSERT_TRUE(pumpUntil([&] { return reports.size() == 2; }));
    activate(terminal);
    ASSERT_TRUE(pumpUntil([&] { return reports.size() == 3; }));

    const std::vector<std::optional<RunningApplication>> expected{
        RunningApplication{zoomPid, "us.zoom.xos", "Zoom Meeting", true},
        RunningApplication{chromePid, "com.google.Chrome", "Meet - Google Chrome", true},
        RunningApplication{terminalPid, "XTerm", "Terminal", true},
    };
    EXPECT_EQ(reports, expected);
    EXPECT_EQ(workspace->frontmostApplication(), expected.back());

    // Focus on the same window again is no new activation; the report after it is the next
    // real change.
    activate(terminal);
    activate(zoom);
    ASSERT_TRUE(pumpUntil([&] { return reports.size() >= 4; }));
    EXPECT_EQ(reports.size(), 4u);
    EXPECT_EQ(reports.back(), expected.front());

    // Dropping the subscription ends the reports at once.
    subscription.cancel();
    activate(chrome);
    EXPECT_EQ(workspace->frontmostApplication(), expected[1]);
    loop.runPosted();
    EXPECT_EQ(reports.size(), 4u);
}

TEST_F(X11WorkspaceTest, RunningApplicationsAreTheClientListOneEntryPerApplication)
{
    open({.instance = "zoom", .windowClass = "zoom", .name = "Zoom", .pid = zoomPid});
    const auto meeting =
        open({.instance = "zoom", .windowClass = "zoom", .name = "Zoom Meeting", .pid = zoomPid});
    open({.instance = "xterm", .windowClass = "XTerm", .name = "Terminal", .pid = terminalPid});
    // A window that names neither a process nor a class belongs to no application.
    open({.name = "nobody's"});
    activate(meeting);

    const std::vector<RunningApplication> expected{
        // Named by its focused window.
        {zoomPid, "us.zoom.xos", "Zoom Meeting", true},
        {terminalPid, "XTerm", "Terminal", false},
    };
    EXPECT_EQ(workspace->runningApplications(), expected);

    const auto terminal = client->windowList("_NET_CLIENT_LIST")[2];
    activate(terminal);
    const auto apps = workspace->runningApplications();
    ASSERT_EQ(apps.size(), 2u);
    EXPECT_FALSE(apps[0].isActive);
    EXPECT_TRUE(apps[1].isActive);
}

// While activations are observed the root's lists are kept from its PropertyNotify events;
// every change the server has made before a round trip of ours must show in the next answer.
TEST_F(X11WorkspaceTest, RunningApplicationsFollowTheRootListsWhileActivationsAreObserved)
{
    auto subscription = workspace->onApplicationActivated([](const std::optional<RunningApplication>&) {});
    const auto zoom = open({.instance = "zoom", .windowClass = "zoom", .name = "Zoom", .pid = zoomPid});
    activate(zoom);
    connection->sync();
    const RunningApplication zoomApp{zoomPid, "us.zoom.xos", "Zoom", true};
    EXPECT_EQ(workspace->runningApplications(), std::vector<RunningApplication>{zoomApp});
    // Asked again with nothing changed: the same answer.
    EXPECT_EQ(workspace->runningApplications(), std::vector<RunningApplication>{zoomApp});

    const auto terminal =
        open({.instance = "xterm", .windowClass = "XTerm", .name = "Terminal", .pid = terminalPid});
    activate(terminal);
    connection->sync();
    const std::vector<RunningApplication> both{
        {zoomPid, "us.zoom.xos", "Zoom", false},
        {terminalPid, "XTerm", "Terminal", true},
    };
    EXPECT_EQ(workspace->runningApplications(), both);

    // Each list changed on its own (written here, as a window manager would): the other one's
    // copy must not hide the change.
    const auto setWindows = [&](const char* property, const std::vector<::Window>& windows) {
        std::vector<long> items(windows.begin(), windows.end());
        client->setProperty(client->root(), property, XA_WINDOW, 32, items.data(),
                            static_cast<int>(items.size()));
        XSync(client->display(), False);
        connection->sync();
    };
    setWindows("_NET_ACTIVE_WINDOW", {zoom});
    EXPECT_EQ(workspace->runningApplications(), (std::vector<RunningApplication>{
                                                    {zoomPid, "us.zoom.xos", "Zoom", true},
                                                    {terminalPid, "XTerm", "Terminal", false},
                                                }));
    setWindows("_NET_CLIENT_LIST", {zoom});
    EXPECT_EQ(workspace->runningApplications(), std::vector<RunningApplication>{zoomApp});
}

// The number of requests this connection has sent since `since` (a value of this function),
// told by the sequence number of a request of its own.
unsigned requestsSince(Display* display, unsigned since)
{
    xcb_connection_t* c = XGetXCBConnection(display);
    const auto cookie = xcb_get_input_focus(c);
    std::free(xcb_get_input_focus_reply(c, cookie, nullptr));
    return since == 0 ? cookie.sequence : cookie.sequence - since - 1;
}

// Each window's identity is read once and kept until a PropertyNotify of that window says it
// changed; a change of the focused window's class is an activation.
TEST_F(X11WorkspaceTest, IdentitiesAreKeptUntilTheirWindowSaysTheyChanged)
{
    std::vector<std::optional<RunningApplication>> reports;
    auto subscription = workspace->onApplicationActivated(
        [&](const std::optional<RunningApplication>& a) { reports.push_back(a); });
    EXPECT_FALSE(workspace->activationsNeedPolling());
    const auto zoom = open({.instance = "zoom", .windowClass = "zoom", .name = "Zoom", .pid = zoomPid});
    const auto terminal =
        open({.instance = "xterm", .windowClass = "XTerm", .name = "Terminal", .pid = terminalPid});
    activate(terminal);
    ASSERT_TRUE(pumpUntil([&] {
        return !reports.empty() && reports.back() && reports.back()->processIdentifier == terminalPid;
    }));
    const std::vector<RunningApplication> both{
        {zoomPid, "us.zoom.xos", "Zoom", false},
        {terminalPid, "XTerm", "Terminal", true},
    };
    EXPECT_EQ(workspace->runningApplications(), both);
    {
        SCOPED_TRACE("asked again with nothing changed: not one request");
        const unsigned since = requestsSince(connection->display(), 0);
        EXPECT_EQ(workspace->runningApplications(), both);
        EXPECT_EQ(requestsSince(connection->display(), since), 0u);
    }
    {
        SCOPED_TRACE("the focused window names another application: reported as an activation");
        const std::size_t before = reports.size();
        const char zoomClass[] = "zoom\0zoom";
        client->setProperty(terminal, "WM_CLASS", XA_STRING, 8, zoomClass, sizeof zoomClass);
        XSync(client->display(), False);
        ASSERT_TRUE(pumpUntil([&] { return reports.size() > before; }));
        EXPECT_EQ(reports.back(), (RunningApplication{terminalPid, "us.zoom.xos", "Terminal", true}));
    }
    {
        SCOPED_TRACE("another window's new name shows in the next answer, and is no activation");
        const std::size_t before = reports.size();
        const std::string name = "Zoom Meeting";
        client->setProperty(zoom, "_NET_WM_NAME", client->atom("UTF8_STRING"), 8, name.data(),
                            static_cast<int>(name.size()));
        XSync(client->display(), False);
        ASSERT_TRUE(pumpUntil([&] {
            const auto apps = workspace->runningApplications();
            return !apps.empty() && apps.front().localizedName == name;
        }));
        EXPECT_EQ(reports.size(), before);
    }
}

TEST_F(X11WorkspaceTest, OnScreenWindowsRunFrontToBackWithTheirSizes)
{
    const auto mainFrame = workspace->mainScreenFrame();
    ASSERT_TRUE(mainFrame.has_value());
    // The fixture's primary output DUMMY0 is 1024 × 768 at the origin.
    EXPECT_EQ(*mainFrame, (Rect{0, 0, 1024, 768}));

    // A desktop window covers the screen but is no full-screen application.
    open({.instance = "desktop",
          .windowClass = "Desktop",
          .pid = terminalPid,
          .width = 1024,
          .height = 768,
          .desktop = true});
    const auto small =
        open({.instance = "xterm", .windowClass = "XTerm", .pid = terminalPid, .width = 320, .height = 240});
    const auto zoom = open({.instance = "zoom", .windowClass = "zoom", .pid = zoomPid, .fullScreen = true});
    // Minimised: unmapped by the window manager, so not on screen.
    const auto hidden = open({.instance = "hidden", .windowClass = "Hidden", .pid = chromePid});
    XIconifyWindow(client->display(), hidden, DefaultScreen(client->display()));
    ASSERT_TRUE(client->waitUntil([&] {
        XWindowAttributes a{};
        return XGetWindowAttributes(client->display(), hidden, &a) && a.map_state != IsViewable;
    }));
    // The expected order: the window manager's stacking, top first.
    std::vector<std::int64_t> topFirst;
    const auto stacking = client->windowList("_NET_CLIENT_LIST_STACKING");
    for (auto w = stacking.rbegin(); w != stacking.rend(); ++w) {
        if (*w == small)
            topFirst.push_back(terminalPid);
        if (*w == zoom)
            topFirst.push_back(zoomPid);
    }

    const auto windows = workspace->onScreenWindows();
    ASSERT_TRUE(windows.has_value());
    ASSERT_EQ(windows->size(), 2u);
    // The full-screen window is the main screen's size.
    const auto fullScreen = std::ranges::find(*windows, zoomPid, &WindowInfo::processIdentifier);
    ASSERT_NE(fullScreen, windows->end());
    EXPECT_EQ(fullScreen->bounds, *mainFrame);
    const auto terminal = std::ranges::find(*windows, terminalPid, &WindowInfo::processIdentifier);
    ASSERT_NE(terminal, windows->end());
    EXPECT_EQ(terminal->bounds.width, 320);
    EXPECT_EQ(terminal->bounds.height, 240);
    // Positions are in root coordinates: inside the frame, not the frame's origin.
    ::Window child = None;
    int rootX = 0;
    int rootY = 0;
    XTranslateCoordinates(client->display(), small, client->root(), 0, 0, &rootX, &rootY, &child);
    EXPECT_EQ(terminal->bounds.x, rootX);
    EXPECT_EQ(terminal->bounds.y, rootY);

    std::vector<std::int64_t> listed;
    for (const auto& w : *windows)
        listed.push_back(w.processIdentifier);
    EXPECT_EQ(listed, topFirst) << "front to back";
}

TEST_F(X11WorkspaceTest, MainScreenFrameFollowsThePrimaryOutput)
{
    ASSERT_EQ(server().xrandr({"--output", "DUMMY1", "--primary"}), 0);
    EXPECT_EQ(workspace->mainScreenFrame(), (Rect{1024, 0, 1280, 720}));
}

// Any client can write anything into its own window's properties; the backend reads them for
// every activation and every poll.
TEST_F(X11WorkspaceTest, GarbagePropertiesNeitherCrashNorHangNorLeakInvalidText)
{
    const auto window = client->createWindow({.mapped = false});
    std::string garbageClass(1 << 20, '\xff');
    garbageClass[3] = '\x01';
    client->setProperty(window, "WM_CLASS", XA_STRING, 8, garbageClass.data(),
                        static_cast<int>(garbageClass.size()));
    std::string garbageName;
    for (int i = 0; i < (1 << 18); ++i)
        garbageName += "\xc0\xaf\xed\xa0\x80\n\x1b";
    client->setProperty(window, "_NET_WM_NAME", client->atom("UTF8_STRING"), 8, garbageName.data(),
                        static_cast<int>(garbageName.size()));
    // A process id of the wrong format and length.
    const char shortPid = 7;
    client->setProperty(window, "_NET_WM_PID", XA_CARDINAL, 8, &shortPid, 1);
    // A window type list that is not atoms.
    const std::string notAtoms = "desktop";
    client->setProperty(window, "_NET_WM_WINDOW_TYPE", XA_STRING, 8, notAtoms.data(),
                        static_cast<int>(notAtoms.size()));

    std::vector<std::optional<RunningApplication>> reports;
    auto subscription = workspace->onApplicationActivated(
        [&](const std::optional<RunningApplication>& a) { reports.push_back(a); });
    client->map(window);
    ASSERT_TRUE(client->waitUntil([&] { return client->isManaged(window); }));
    activate(window);
    ASSERT_TRUE(pumpUntil([&] { return !reports.empty(); }));

    ASSERT_TRUE(reports.back().has_value());
    const auto& app = *reports.back();
    EXPECT_EQ(app.processIdentifier, 0);
    ASSERT_TRUE(app.bundleIdentifier.has_value());
    EXPECT_TRUE(PropertyText::isValidUtf8(*app.bundleIdentifier));
    EXPECT_LE(app.bundleIdentifier->size(), PropertyText::maxIdentifierBytes);
    ASSERT_TRUE(app.localizedName.has_value());
    EXPECT_TRUE(PropertyText::isValidUtf8(*app.localizedName));
    EXPECT_LE(app.localizedName->size(), PropertyText::maxNameBytes);
    EXPECT_EQ(app.localizedName->find('\n'), std::string::npos);

    const auto apps = workspace->runningApplications();
    ASSERT_EQ(apps.size(), 1u);
    EXPECT_EQ(apps.front(), app);
    const auto windows = workspace->onScreenWindows();
    ASSERT_TRUE(windows.has_value());
    EXPECT_EQ(windows->size(), 1u) << "a type list that is not atoms does not make a desktop window";
}

TEST_F(X11WorkspaceTest, WindowsThatGoAwayAreLeftOut)
{
    const auto zoom = open({.instance = "zoom", .windowClass = "zoom", .pid = zoomPid});
    // Destroyed behind the window manager's back: the lists may still name it for a moment.
    XDestroyWindow(client->display(), zoom);
    XSync(client->display(), False);
    for (const auto& a : workspace->runningApplications())
        EXPECT_NE(a.processIdentifier, zoomPid);
    EXPECT_TRUE(workspace->onScreenWindows().has_value());
    const std::vector<std::uint32_t> gone{static_cast<std::uint32_t>(zoom)};
    EXPECT_FALSE(workspace->identities(gone).front().exists);
}

TEST_F(XorgFixture, WithoutAWindowManagerThereIsNoWindowListAndNoFrontmostApplication)
{
    VirtualRunLoop loop;
    X11Connection connection(loop, displayName());
    ASSERT_TRUE(connection.isUsable());
    X11Workspace workspace(connection, loop);
    EXPECT_EQ(workspace.onScreenWindows(), std::nullopt);
    EXPECT_TRUE(workspace.runningApplications().empty());
    EXPECT_EQ(workspace.frontmostApplication(), std::nullopt);
    EXPECT_EQ(workspace.mainScreenFrame(), (Rect{0, 0, 1024, 768}));
}

// --- opening URLs -----------------------------------------------------------------------

// A stand-in for xdg-open early on PATH that records the arguments it got.
class FakeOpener {
public:
    FakeOpener()
    {
        const auto script = m_dir.path() / "xdg-open";
        std::ofstream(script) << "#!/bin/sh\n"
                                 "out=\"$(dirname \"$0\")/arguments\"\n"
                                 "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$out.part\"\n"
                                 "mv \"$out.part\" \"$out\"\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        const char* path = std::getenv("PATH");
        m_previousPath = path ? path : "";
        ::setenv("PATH", (m_dir.path().string() + ":" + m_previousPath).c_str(), 1);
    }
    ~FakeOpener() { ::setenv("PATH", m_previousPath.c_str(), 1); }

    const std::filesystem::path& directory() const { return m_dir.path(); }

    // The arguments of the one run, once it has finished.
    std::optional<std::string> arguments() const
    {
        const auto file = m_dir.path() / "arguments";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!std::filesystem::exists(file)) {
            if (std::chrono::steady_clock::now() >= deadline)
                return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::ifstream in(file);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    test::TempDir m_dir;
    std::string m_previousPath;
};

TEST(X11WorkspaceOpenUrl, HandsTheUrlToTheOpenerAsOneArgumentNoShellInBetween)
{
    VirtualRunLoop loop;
    X11Connection connection(loop, ":4095"); // opening a URL needs no X server
    X11Workspace workspace(connection, loop);
    FakeOpener opener;
    const std::string url = "https://example.com/a b?q=$(touch pwned)&r=`touch pwned2`;touch pwned3|x'\"";
    ASSERT_TRUE(workspace.openUrl(url));
    EXPECT_EQ(opener.arguments(), url + "\n");
    for (const char* file : {"pwned", "pwned2", "pwned3"}) {
        EXPECT_FALSE(std::filesystem::exists(file));
        EXPECT_FALSE(std::filesystem::exists(opener.directory() / file));
    }
}

TEST(X11WorkspaceOpenUrl, RefusesWhatIsNoUrlAndReportsAMissingOpener)
{
    VirtualRunLoop loop;
    X11Connection connection(loop, ":4095");
    X11Workspace workspace(connection, loop);
    struct Case {
        std::string url;
        bool openable;
    };
    const std::vector<Case> cases{
        {"https://example.com", true},
        {"mailto:someone@example.com?subject=Hi", true},
        {"x-scheme+1.2:thing", true},
        {"--help", false}, // an option for the opener
        {"-https://example.com", false},
        {"/etc/passwd", false}, // a path, not a URL
        {"", false},
        {":nothing", false},
        {"1http://example.com", false},
        {"https://example.com/\nsecond line", false},
        {std::string("https://example.com/\0hidden", 27), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UrlOpener::isOpenableUrl(c.url), c.openable) << c.url;

    FakeOpener opener;
    EXPECT_FALSE(workspace.openUrl("--help"));
    EXPECT_FALSE(std::filesystem::exists(opener.directory() / "arguments"));

    const char* path = std::getenv("PATH");
    const std::string previous = path ? path : "";
    test::TempDir empty;
    ::setenv("PATH", empty.path().c_str(), 1);
    EXPECT_FALSE(workspace.openUrl("https://example.com")) << "no opener on PATH";
    ::setenv("PATH", previous.c_str(), 1);
}

} // namespace
} // namespace quilo

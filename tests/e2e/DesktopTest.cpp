// SPDX-License-Identifier: GPL-3.0-or-later
// quilo's windows on a desktop as a person meets them: a panel along the top of the screen, the
// popover opened from the tray and closed with Escape or a second click, the scale factor of a
// large screen, and no tray at all.
#include "E2eFixture.h"
#include "ManagedWindows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <memory>
#include <optional>
#include <sstream>

namespace quilo::test {
namespace {

struct Area {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

std::string describe(const ManagedWindow& w)
{
    std::ostringstream text;
    text << "\"" << w.title << "\" at " << w.x << "," << w.y << " " << w.width << "x" << w.height << " frame "
         << w.frameLeft << "/" << w.frameRight << "/" << w.frameTop << "/" << w.frameBottom;
    return text.str();
}

std::string describe(const Area& a)
{
    std::ostringstream text;
    text << a.x << "," << a.y << " " << a.width << "x" << a.height;
    return text.str();
}

// The window with its decorations lies inside the area.
::testing::AssertionResult fitsIn(const ManagedWindow& w, const Area& a)
{
    const int left = w.x - w.frameLeft;
    const int top = w.y - w.frameTop;
    const int right = w.x + w.width + w.frameRight;
    const int bottom = w.y + w.height + w.frameBottom;
    if (left >= a.x && top >= a.y && right <= a.x + a.width && bottom <= a.y + a.height)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << describe(w) << " is not inside the work area " << describe(a);
}

// The test's own connection to the private server: a panel, the pointer and the keyboard.
class Desk {
public:
    explicit Desk(const std::string& displayName) : m_display(XOpenDisplay(displayName.c_str())) {}
    ~Desk()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    Desk(const Desk&) = delete;
    Desk& operator=(const Desk&) = delete;

    bool isOpen() const { return m_display != nullptr; }

    // A dock window `height` pixels high along the top of the first monitor, reserving its
    // strip (_NET_WM_STRUT_PARTIAL), as panels do.
    void mapTopPanel(int width, int height)
    {
        const Window root = DefaultRootWindow(m_display);
        const Window panel = XCreateSimpleWindow(m_display, root, 0, 0, static_cast<unsigned>(width),
                                                 static_cast<unsigned>(height), 0, 0, 0x303030);
        const Atom dock = atom("_NET_WM_WINDOW_TYPE_DOCK");
        XChangeProperty(m_display, panel, atom("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&dock), 1);
        const long strut[12] = {0, 0, height, 0, 0, 0, 0, 0, 0, width - 1, 0, 0};
        XChangeProperty(m_display, panel, atom("_NET_WM_STRUT_PARTIAL"), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(strut), 12);
        XChangeProperty(m_display, panel, atom("_NET_WM_STRUT"), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(strut), 4);
        XMapWindow(m_display, panel);
        XSync(m_display, False);
    }

    // The first desktop's _NET_WORKAREA.
    std::optional<Area> workArea()
    {
        std::optional<Area> area;
        Atom type = None;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(m_display, DefaultRootWindow(m_display), atom("_NET_WORKAREA"), 0, 4, False,
                               XA_CARDINAL, &type, &format, &items, &after, &data) == Success &&
            data && type == XA_CARDINAL && format == 32 && items >= 4) {
            const auto* v = reinterpret_cast<const unsigned long*>(data);
            area = Area{static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]),
                        static_cast<int>(v[3])};
        }
        if (data)
            XFree(data);
        return area;
    }

    Window activeWindow()
    {
        Atom type = None;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        Window active = None;
        if (XGetWindowProperty(m_display, DefaultRootWindow(m_display), atom("_NET_ACTIVE_WINDOW"), 0, 1,
                               False, XA_WINDOW, &type, &format, &items, &after, &data) == Success &&
            data && items == 1)
            active = static_cast<Window>(*reinterpret_cast<const unsigned long*>(data));
        if (data)
            XFree(data);
        return active;
    }

    void movePointer(int x, int y)
    {
        XTestFakeMotionEvent(m_display, -1, x, y, CurrentTime);
        XSync(m_display, False);
    }

    void pressEscape()
    {
        const KeyCode escape = XKeysymToKeycode(m_display, XK_Escape);
        XTestFakeKeyEvent(m_display, escape, True, CurrentTime);
        XTestFakeKeyEvent(m_display, escape, False, CurrentTime);
        XSync(m_display, False);
    }

private:
    Atom atom(const char* name) { return XInternAtom(m_display, name, False); }

    Display* m_display;
};

std::vector<ManagedWindow> titled(const std::string& display, pid_t pid, const std::string& title)
{
    auto windows = ManagedWindows::mappedOf(display, pid);
    std::erase_if(windows, [&](const ManagedWindow& w) { return w.title != title; });
    return windows;
}

class DesktopTest : public E2eFixture {
protected:
    void SetUp() override
    {
        E2eFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_desk = std::make_unique<Desk>(displayName());
        ASSERT_TRUE(m_desk->isOpen());
        // A 40-pixel panel along the top; openbox takes it out of the work area.
        m_desk->mapTopPanel(1024, 40);
        ASSERT_TRUE(waitUntil([&] {
            const auto area = m_desk->workArea();
            return area && area->y == 40;
        })) << "openbox never reserved the panel's strip";
    }

    void TearDown() override
    {
        // Before the server goes.
        m_desk.reset();
        E2eFixture::TearDown();
    }

    // Starts quilo with a tray host and waits for its item.
    QuiloProcess& startWithTray(std::map<std::string, std::string> env, FakeStatusNotifierWatcher*& host)
    {
        host = &startTrayHost();
        EXPECT_TRUE(host->ownsName());
        auto& quilo = startQuilo(env, "quilo");
        EXPECT_TRUE(waitForControlInterface(quilo));
        EXPECT_TRUE(waitUntil([&] { return !host->items().empty() || !quilo.isRunning(); }))
            << quilo.standardError();
        return quilo;
    }

    // The panel's left click on the item, with the pointer on the panel as it is for a click.
    void clickIcon(FakeStatusNotifierWatcher& host)
    {
        m_desk->movePointer(600, 20);
        ASSERT_FALSE(host.items().empty());
        ASSERT_EQ(FakeStatusNotifierWatcher::activate(client(), host.items().front(), 600, 20).toStdString(),
                  "");
    }

    std::unique_ptr<Desk> m_desk;
};

TEST_F(DesktopTest, EscapeAndASecondClickCloseThePopoverWhichStaysOutOfTheTaskbar)
{
    writeSettings({"isFirstLaunch=false"});
    FakeStatusNotifierWatcher* host = nullptr;
    auto& quilo = startWithTray(environment(), host);
    ASSERT_FALSE(host->items().empty());

    clickIcon(*host);
    ASSERT_TRUE(waitUntil([&] { return !titled(displayName(), quilo.pid(), "Quilo").empty(); }))
        << quilo.standardError();
    const ManagedWindow popover = titled(displayName(), quilo.pid(), "Quilo").front();
    EXPECT_TRUE(popover.skipTaskbar) << describe(popover);
    // It takes the keyboard, so Escape reaches it.
    ASSERT_TRUE(waitUntil([&] { return m_desk->activeWindow() == popover.id; }, 10))
        << "the popover never became the active window";
    m_desk->pressEscape();
    EXPECT_TRUE(waitUntil([&] { return titled(displayName(), quilo.pid(), "Quilo").empty(); }, 10))
        << "Escape left the popover open";

    clickIcon(*host);
    ASSERT_TRUE(waitUntil([&] { return !titled(displayName(), quilo.pid(), "Quilo").empty(); }));
    clickIcon(*host);
    EXPECT_TRUE(waitUntil([&] { return titled(displayName(), quilo.pid(), "Quilo").empty(); }, 10))
        << "the second click left the popover open";
}

// Twice the scale on a 768-pixel screen: the popover opens below the panel, and the onboarding
// window, with its title bar, stays inside the work area.
TEST_F(DesktopTest, AtTwiceTheScaleEveryWindowFitsTheWorkArea)
{
    auto env = environment();
    env["QT_SCALE_FACTOR"] = "2";
    FakeStatusNotifierWatcher* host = nullptr;
    auto& quilo = startWithTray(env, host);
    ASSERT_FALSE(host->items().empty());
    const auto area = m_desk->workArea();
    ASSERT_TRUE(area);

    ASSERT_TRUE(waitUntil([&] { return !titled(displayName(), quilo.pid(), "Welcome to Quilo").empty(); }))
        << "no onboarding window; " << quilo.standardError();
    const ManagedWindow onboarding = titled(displayName(), quilo.pid(), "Welcome to Quilo").front();
    EXPECT_TRUE(fitsIn(onboarding, *area));

    clickIcon(*host);
    ASSERT_TRUE(waitUntil([&] { return !titled(displayName(), quilo.pid(), "Quilo").empty(); }))
        << quilo.standardError();
    // Placed once it has its size.
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto shown = titled(displayName(), quilo.pid(), "Quilo");
            return !shown.empty() && shown.front().width == 600;
        },
        10));
    const ManagedWindow popover = titled(displayName(), quilo.pid(), "Quilo").front();
    EXPECT_TRUE(fitsIn(popover, *area));
    EXPECT_EQ(popover.y, area->y) << "right below the panel: " << describe(popover);
}

// Without a tray the popover is an ordinary window: titled, framed by the window manager,
// centred in the work area, and its close button closes it.
TEST_F(DesktopTest, WithoutATrayThePopoverIsAnOrdinaryCentredWindow)
{
    writeSettings({"isFirstLaunch=false"});
    auto& quilo = startQuilo();
    ASSERT_TRUE(waitUntil([&] { return !titled(displayName(), quilo.pid(), "Quilo").empty(); }))
        << quilo.standardError();
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto shown = titled(displayName(), quilo.pid(), "Quilo");
            return !shown.empty() && shown.front().frameTop > 0;
        },
        10))
        << "no frame around the window";
    const ManagedWindow window = titled(displayName(), quilo.pid(), "Quilo").front();
    EXPECT_FALSE(window.skipTaskbar) << "an ordinary window is in the taskbar";
    const auto area = m_desk->workArea();
    ASSERT_TRUE(area);
    EXPECT_TRUE(fitsIn(window, *area));
    // Centred on the first monitor's part of the work area (1024 wide).
    EXPECT_NEAR(window.x + window.width / 2, 1024 / 2, 2) << describe(window);
}

} // namespace
} // namespace quilo::test

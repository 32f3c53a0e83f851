// SPDX-License-Identifier: GPL-3.0-or-later
#include "breaks/AppMonitorService.h"

#include "base/VirtualRunLoop.h"
#include "platform/sim/SimWorkspace.h"

#include <gtest/gtest.h>

namespace quilo {
namespace {

const Rect kMain{0, 0, 1920, 1080};
const RunningApplication kPlayer{31, "org.videolan.vlc", "VLC", false};

WindowInfo window(double x, double y, double width, double height)
{
    return WindowInfo{{x, y, width, height}, 31};
}

struct Fixture {
    Fixture()
    {
        workspace.setMainScreenFrame(kMain);
        monitor.startMonitoring();
    }
    VirtualRunLoop loop;
    SimWorkspace workspace{loop};
    AppMonitorService monitor{workspace};
};

TEST(AppMonitorService, FullScreenTestComparesSizesWithTheMainScreenExactly)
{
    struct Case {
        const char* name;
        std::optional<std::vector<WindowInfo>> windows;
        std::optional<Rect> main;
        std::optional<bool> expected; // none: the previous value stays
    };
    const std::vector<Case> cases{
        {"no windows", std::vector<WindowInfo>{}, kMain, false},
        {"main size, last in the list", std::vector{window(10, 10, 800, 600), window(0, 0, 1920, 1080)},
         kMain, true},
        {"main size anywhere", std::vector{window(1920, 0, 1920, 1080)}, kMain, true},
        {"one point narrower", std::vector{window(0, 0, 1919, 1080)}, kMain, false},
        {"half a point shorter", std::vector{window(0, 0, 1920, 1079.5)}, kMain, false},
        {"fills a secondary screen of another size", std::vector{window(1920, 0, 2560, 1440)}, kMain, false},
        {"no main screen", std::vector{window(0, 0, 1920, 1080)}, std::nullopt, false},
        {"no window list", std::nullopt, kMain, std::nullopt},
    };
    for (const auto& c : cases) {
        for (const bool before : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (before ? ", was full screen" : ", was not"));
            Fixture f;
            f.monitor.isFullscreen = before;
            f.workspace.setOnScreenWindows(c.windows);
            f.workspace.setMainScreenFrame(c.main);
            f.workspace.activate(kPlayer);
            f.loop.runPosted();
            EXPECT_EQ(f.monitor.isFullscreen.get(), c.expected.value_or(before));
            EXPECT_EQ(f.monitor.frontmostApp.get()->processIdentifier, 31);
            EXPECT_EQ(f.workspace.windowListQueries(), 1);
        }
    }
}

TEST(AppMonitorService, FocusOnSomethingThatIsNoApplicationChangesNothing)
{
    Fixture f;
    f.workspace.activate(kPlayer);
    f.loop.runPosted();
    f.workspace.setOnScreenWindows(std::vector{window(0, 0, 1920, 1080)});
    f.workspace.activateNonApplication();
    f.loop.runPosted();
    EXPECT_EQ(f.monitor.frontmostApp.get()->bundleIdentifier, "org.videolan.vlc");
    EXPECT_FALSE(f.monitor.isFullscreen.get());
    EXPECT_EQ(f.workspace.windowListQueries(), 1);
}

TEST(AppMonitorService, OwnWindowsEnteringAndLeavingFullScreenSetTheFlagWithoutAWindowQuery)
{
    Fixture f;
    f.workspace.setOwnWindowFullScreen(true);
    f.loop.runPosted();
    EXPECT_TRUE(f.monitor.isFullscreen.get());
    f.workspace.setOwnWindowFullScreen(false);
    f.loop.runPosted();
    EXPECT_FALSE(f.monitor.isFullscreen.get());
    EXPECT_EQ(f.workspace.windowListQueries(), 0);
}

TEST(AppMonitorService, InitialStateIsTheFrontmostApplicationAndOneFullScreenTest)
{
    Fixture f;
    f.workspace.setRunningApplications({{31, "org.videolan.vlc", "VLC", true}});
    f.workspace.setOnScreenWindows(std::vector{window(0, 0, 1920, 1080)});
    f.monitor.captureInitialState();
    EXPECT_EQ(f.monitor.frontmostApp.get(), (RunningApplication{31, "org.videolan.vlc", "VLC", true}));
    EXPECT_TRUE(f.monitor.isFullscreen.get());
    EXPECT_EQ(f.workspace.windowListQueries(), 1);
}

} // namespace
} // namespace quilo

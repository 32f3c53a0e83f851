// SPDX-License-Identifier: GPL-3.0-or-later
#include "dimming/DisplayService.h"

#include "base/VirtualRunLoop.h"
#include "dimming/DisplayInfo.h"
#include "platform/sim/SimPlatform.h"

#include <gtest/gtest.h>

namespace quilo {
namespace {

// Checks how raw display records from the simulated server become DisplayInfo values, and how the
// service publishes them. Descriptions are tested through fetchActiveDisplays directly; the other
// tests go through refreshDisplays, which fills the observable displays and mainDisplay. Screen
// changes travel through the run loop, so a test that relies on one must call runPosted before
// looking at the result.
class DisplayServiceTest : public ::testing::Test {
protected:
    VirtualRunLoop loop;
    SimPlatform sim{loop};
    DisplayService service{sim.displayServer};
};

TEST_F(DisplayServiceTest, DescribesEachDisplay)
{
    struct Case {
        SimDisplay display;
        const char* name;
    };
    // The built-in flag decides the name before the mode does: display 5 has a mode and is still
    // "Built-in Display". Without either, the id is the fallback, and 4000000000 would print as
    // -294967296 if it passed through a signed 32-bit integer.
    const Case cases[] = {
        {{5, Rect{0, 0, 1512, 982}, true, true, DisplayMode{1512, 982}}, "Built-in Display"},
        {{6, Rect{0, 0, 1512, 982}, false, true, std::nullopt}, "Built-in Display"},
        {{7, Rect{1512, 0, 2560, 1440}, false, false, DisplayMode{2560, 1440}}, "2560x1440"},
        {{8, Rect{-1920, 0, 1920, 1080}, false, false, DisplayMode{1920, 1080}}, "1920x1080"},
        {{9, Rect{0, 1440, 1920, 1080}, false, false, DisplayMode{1920, 1080}}, "1920x1080"},
        {{4000000000u, Rect{}, false, false, std::nullopt}, "Display 4000000000"},
    };
    std::vector<SimDisplay> simDisplays;
    for (const Case& c : cases)
        simDisplays.push_back(c.display);
    sim.displayServer.setDisplays(simDisplays);

    const std::vector<DisplayInfo> displays = fetchActiveDisplays(sim.displayServer);
    ASSERT_EQ(displays.size(), std::size(cases));
    // Results are paired with cases by index, so the fetch must also keep the server's order.
    for (std::size_t i = 0; i < displays.size(); ++i) {
        const SimDisplay& d = cases[i].display;
        const DisplayInfo expected{d.id, cases[i].name, d.isBuiltIn, d.isMain, d.bounds, 1.0f, d.isBuiltIn};
        EXPECT_EQ(displays[i], expected) << cases[i].name;
    }
}

TEST_F(DisplayServiceTest, StartsEmptyAndRefreshesOnDemand)
{
    EXPECT_TRUE(service.displays.get().empty());
    EXPECT_EQ(service.mainDisplay.get(), std::nullopt);

    sim.displayServer.setDisplays(
        {{1, Rect{}, false, true, std::nullopt}, {2, Rect{}, true, false, std::nullopt}});
    // The service is not observing yet, so the new displays stay unseen until refreshDisplays is
    // called.
    EXPECT_TRUE(service.displays.get().empty()) << "nothing refreshes before start-up asks";
    service.refreshDisplays();
    ASSERT_EQ(service.displays.get().size(), 2u);
    ASSERT_TRUE(service.mainDisplay.get());
    EXPECT_EQ(service.mainDisplay.get()->id, 2u);
}

TEST_F(DisplayServiceTest, MainDisplayIsTheFlaggedOneElseTheFirstElseNone)
{
    struct Case {
        const char* name;
        std::vector<SimDisplay> displays;
        std::optional<DisplayId> main;
    };
    const Case cases[] = {
        {"no display", {}, std::nullopt},
        {"none flagged", {{3, {}, false, false, {}}, {4, {}, false, false, {}}}, 3},
        {"second flagged", {{3, {}, false, false, {}}, {4, {}, true, false, {}}}, 4},
    };
    // One service runs through all cases, so each refresh must also replace the main display left
    // by the case before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.displayServer.setDisplays(c.displays);
        service.refreshDisplays();
        const auto& main = service.mainDisplay.get();
        EXPECT_EQ(main ? std::optional<DisplayId>(main->id) : std::nullopt, c.main);
    }
}

TEST_F(DisplayServiceTest, EveryRefreshNotifiesAndScreenChangesRefresh)
{
    sim.displayServer.setDisplays({{1, {}, true, true, {}}});
    // Runs whatever setDisplays posted before observation starts, so that the third report below
    // can come from addDisplay alone.
    loop.runPosted();
    int displayReports = 0;
    int mainReports = 0;
    auto a = service.displays.changes([&](const std::vector<DisplayInfo>&) { ++displayReports; });
    auto b = service.mainDisplay.changes([&](const std::optional<DisplayInfo>&) { ++mainReports; });

    // Subscribing reports nothing by itself: two refreshes give exactly two reports.
    service.refreshDisplays();
    service.refreshDisplays();
    EXPECT_EQ(displayReports, 2) << "subscribers hear of a refresh that changed nothing";
    EXPECT_EQ(mainReports, 2);

    service.startObservingScreenChanges();
    // A second start must not add an observer; with two, the single addDisplay below could refresh
    // twice and give 4 reports instead of 3.
    service.startObservingScreenChanges();
    EXPECT_EQ(sim.displayServer.screenChangeObserverCount(), 1u);
    sim.displayServer.addDisplay({2, {}, false, false, DisplayMode{1920, 1080}});
    loop.runPosted();
    EXPECT_EQ(displayReports, 3);
    EXPECT_EQ(service.displays.get().size(), 2u);
}

} // namespace
} // namespace quilo

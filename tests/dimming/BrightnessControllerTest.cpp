// SPDX-License-Identifier: GPL-3.0-or-later
#include "DimmingFixture.h"

namespace quilo::test {
namespace {

class BrightnessControllerTest : public DimmingFixture {};

TEST_F(BrightnessControllerTest, FalseAtCreationWhileTheInventoryIsEmpty)
{
    EXPECT_FALSE(brightness.isAvailable());
    EXPECT_TRUE(sim.backlight.reads().empty());
}

TEST_F(BrightnessControllerTest, ReadsTheMainDisplaysBacklight)
{
    struct Case {
        const char* name;
        std::vector<SimDisplay> displays;
        std::optional<int> panelReadStatus; // the panel is readable unless told otherwise
        bool available;
    };
    const Case cases[] = {
        {"no display", {}, std::nullopt, false},
        {"panel as main display", {panel(true), monitor()}, std::nullopt, true},
        {"panel whose read fails", {panel(true)}, status::failure, false},
        // The test reads the main display, not the panel: an external main display that cannot
        // be read makes hardware brightness unavailable although the panel is active.
        {"external main display", {panel(false), monitor(kMonitor, true)}, std::nullopt, false},
        {"lid closed", {monitor(kMonitor, true), monitor(kMonitor2)}, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualRunLoop caseLoop;
        SimPlatform caseSim{caseLoop};
        for (const SimDisplay& d : c.displays) {
            if (d.isBuiltIn)
                caseSim.backlight.addPanel(d.id);
        }
        if (c.panelReadStatus)
            caseSim.backlight.setReadStatus(kPanel, *c.panelReadStatus);
        caseSim.displayServer.setDisplays(c.displays);
        DisplayService service{caseSim.displayServer};
        DisplayServices services{caseSim.backlight};
        BrightnessController controller{service, services};
        service.refreshDisplays();
        controller.checkAvailability();
        EXPECT_EQ(controller.isAvailable(), c.available);
    }
}

// The applier checks again on every display change, so the answer follows the lid.
TEST_F(BrightnessControllerTest, ADisplayChangeDuringTheRunChecksAgain)
{
    startWith({panel(true), monitor()});
    ASSERT_TRUE(brightness.isAvailable());
    sim.displayServer.setDisplays({monitor(kMonitor, true)});
    loop.runPosted();
    EXPECT_FALSE(brightness.isAvailable());
    sim.displayServer.setDisplays({panel(true), monitor()});
    loop.runPosted();
    EXPECT_TRUE(brightness.isAvailable());
}

TEST(DisplayServicesTest, AFailedReadLeavesZeroInTheLevel)
{
    SimBacklight backlight;
    backlight.addPanel(kPanel, 0.4f);
    DisplayServices services{backlight};
    float level = 0.9f;
    EXPECT_EQ(services.getBrightness(kPanel, level), status::success);
    EXPECT_EQ(level, 0.4f);
    level = 0.9f;
    EXPECT_NE(services.getBrightness(kMonitor, level), status::success);
    EXPECT_EQ(level, 0.0f);
}

} // namespace
} // namespace quilo::test

// SPDX-License-Identifier: GPL-3.0-or-later
#include "DimmingFixture.h"

#include <limits>

namespace quilo::test {
namespace {

// Checks how one brightness value is split between the panel's backlight and software dimming
// through the gamma controller, and how that split is redone when displays come and go. With a
// panel listed, the upper half of the scale moves the backlight and the lower half adds dimming;
// without one, dimming covers the whole scale. Direct calls to apply take effect at once, while
// display changes need the loop to run. Reapplying also depends on the gamma controller having
// been started.
class UnifiedBrightnessApplierTest : public DimmingFixture {};

// With a panel, the backlight is 0.1 + 0.9 * (2v - 1) from v = 0.5 up and 0.1 below, and dimming
// is 1 - 2v, never under 0. For 0.75 that gives 0.55 and 0; for 0.25 it gives 0.1 and 0.5. Without
// a panel, dimming is 1 - v. Dimming is capped at 0.9 unless full black is allowed, so 0.05 on a
// monitor gives 0.9 or 0.95.
struct Worked {
    double value;
    float backlight;        // with a controllable panel
    float panelDimming;     // with a controllable panel
    float monitorOnly;      // dimming without a panel
    float panelDimmingFull; // the same two with allowFullBlack
    float monitorOnlyFull;
};

// The worked table; with allowFullBlack only the cap changes.
const Worked kWorked[] = {
    {1.0, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f},     {0.9, 0.82f, 0.0f, 0.1f, 0.0f, 0.1f},
    {0.75, 0.55f, 0.0f, 0.25f, 0.0f, 0.25f}, {0.6, 0.28f, 0.0f, 0.4f, 0.0f, 0.4f},
    {0.5, 0.1f, 0.0f, 0.5f, 0.0f, 0.5f},     {0.25, 0.1f, 0.5f, 0.75f, 0.5f, 0.75f},
    {0.05, 0.1f, 0.9f, 0.9f, 0.9f, 0.95f},   {0.0, 0.1f, 0.9f, 0.9f, 1.0f, 1.0f},
};

TEST_F(UnifiedBrightnessApplierTest, LaptopFollowsTheWorkedTable)
{
    startWith({panel(), monitor()});
    ASSERT_TRUE(brightness.isAvailable());
    for (const bool fullBlack : {false, true}) {
        settings.allowFullBlack = fullBlack;
        for (const Worked& w : kWorked) {
            SCOPED_TRACE(::testing::Message() << "v " << w.value << " full black " << fullBlack);
            applier.apply(w.value);
            // Stops the test here if nothing was written, since the next line dereferences the
            // optional.
            ASSERT_TRUE(lastBacklightWrite());
            EXPECT_FLOAT_EQ(*lastBacklightWrite(), w.backlight);
            EXPECT_EQ(sim.backlight.writes().back().id, kPanel) << "only the panel gets backlight writes";
            const float expected = fullBlack ? w.panelDimmingFull : w.panelDimming;
            EXPECT_FLOAT_EQ(*dimming(kPanel), expected);
            EXPECT_FLOAT_EQ(*dimming(kMonitor), expected) << "software dimming reaches every display";
        }
    }
    // The floor and the cap are the single-precision constants themselves.
    settings.allowFullBlack = false;
    applier.apply(0.0);
    // Compared exactly, while EXPECT_FLOAT_EQ in the loop tolerates a few units in the last place.
    EXPECT_EQ(*lastBacklightWrite(), 0.1f);
    EXPECT_EQ(*dimming(kPanel), 0.9f);
}

TEST_F(UnifiedBrightnessApplierTest, DisplaysWithoutAPanelAreDimmedInSoftwareOverTheWholeScale)
{
    startWith({monitor(kMonitor, true), monitor(kMonitor2)});
    for (const bool fullBlack : {false, true}) {
        settings.allowFullBlack = fullBlack;
        for (const Worked& w : kWorked) {
            SCOPED_TRACE(::testing::Message() << "v " << w.value << " full black " << fullBlack);
            applier.apply(w.value);
            // Read from the second, non-main monitor, so dimming just the main display would fail.
            EXPECT_FLOAT_EQ(*dimming(kMonitor2), fullBlack ? w.monitorOnlyFull : w.monitorOnly);
        }
    }
    EXPECT_TRUE(sim.backlight.writes().empty());
}

TEST_F(UnifiedBrightnessApplierTest, AnUnavailablePanelIsNeverWritten)
{
    sim.backlight.addPanel(kPanel);
    // Set before checkAvailability, which must meet the failing read. startWith is not used
    // because it runs that check itself, with a readable panel.
    sim.backlight.setReadStatus(kPanel, status::failure);
    sim.displayServer.setDisplays({panel()});
    loop.runPosted();
    displayService.refreshDisplays();
    gamma.start();
    brightness.checkAvailability();
    ASSERT_FALSE(brightness.isAvailable());

    // The panel is still listed, so its two-part scale stays in force although the backlight
    // cannot be used: 0.75 gives 0 rather than 0.25, and 0.25 gives 0.5 rather than 0.75.
    applier.apply(0.75);
    EXPECT_EQ(*dimming(kPanel), 0.0f) << "the upper half then changes nothing on screen";
    applier.apply(0.25);
    EXPECT_EQ(*dimming(kPanel), 0.5f);
    EXPECT_TRUE(sim.backlight.writes().empty());
}

TEST_F(UnifiedBrightnessApplierTest, RepeatedValuesWriteTheSameAgain)
{
    startWith({panel()});
    applier.apply(0.3);
    applier.apply(0.3);
    // Equal values are not skipped: two calls give two writes, which also shows that start-up
    // wrote none. Dimming is 1 - 2 * 0.3 = 0.4.
    ASSERT_EQ(sim.backlight.writes().size(), 2u);
    EXPECT_EQ(sim.backlight.writes()[0], sim.backlight.writes()[1]);
    EXPECT_FLOAT_EQ(*dimming(kPanel), 0.4f);
}

TEST_F(UnifiedBrightnessApplierTest, OutOfRangeValuesGiveADefinedResult)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        float backlight;
        float dimming;
        float monitorOnly;
    };
    // A NaN written into the settings file counts as full brightness: never a dark screen.
    const Case cases[] = {
        {1.2, 1.0f, 0.0f, 0.0f},    {1.4, 1.0f, 0.0f, 0.0f},  {1e300, 1.0f, 0.0f, 0.0f},
        {inf, 1.0f, 0.0f, 0.0f},    {nan, 1.0f, 0.0f, 0.0f},  {-3.0, 0.1f, 0.9f, 0.9f},
        {-1e300, 0.1f, 0.9f, 0.9f}, {-inf, 0.1f, 0.9f, 0.9f},
    };
    startWith({panel(), monitor()});
    // Values above the range act as 1.0 and those below as 0.0, infinities included. NaN needs
    // care of its own, because it compares false with both limits and slips through an ordinary
    // clamp.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        applier.apply(c.value);
        EXPECT_EQ(*lastBacklightWrite(), c.backlight);
        EXPECT_EQ(*dimming(kMonitor), c.dimming);
    }

    // The panel goes away, so the same values now run through the scale without a panel.
    sim.displayServer.setDisplays({monitor(kMonitor, true)});
    loop.runPosted();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        applier.apply(c.value);
        EXPECT_EQ(*dimming(kMonitor), c.monitorOnly);
    }
}

// A display change applies the current brightness again: one value drives every display.
TEST_F(UnifiedBrightnessApplierTest, ClosingAndOpeningTheLidMovesTheDimming)
{
    startWith({panel(), monitor()});
    // The setting has to hold the value too: the later display changes are applied without the
    // test passing a brightness again.
    settings.unifiedBrightness = 0.75;
    applier.apply(0.75);
    EXPECT_FLOAT_EQ(*lastBacklightWrite(), 0.55f);
    EXPECT_EQ(*dimming(kMonitor), 0.0f);

    // Lid closed: no backlight left, so the monitor takes the dimming in software.
    sim.displayServer.setDisplays({monitor(kMonitor, true)});
    // Delivers the screen change. Dimming moves from the panel scale, max(0, 1 - 2 * 0.75) = 0, to
    // the monitor scale, 1 - 0.75 = 0.25.
    loop.runPosted();
    EXPECT_FLOAT_EQ(*dimming(kMonitor), 0.25f);
    const std::size_t writes = sim.backlight.writes().size();

    // Lid opened: back to the backlight, no software dimming.
    sim.displayServer.setDisplays({panel(), monitor()});
    loop.runPosted();
    // Opening the lid must cause exactly one backlight write, not one for each display.
    ASSERT_EQ(sim.backlight.writes().size(), writes + 1);
    EXPECT_FLOAT_EQ(*lastBacklightWrite(), 0.55f);
    EXPECT_EQ(*dimming(kMonitor), 0.0f);
    EXPECT_EQ(*dimming(kPanel), 0.0f);
}

TEST_F(UnifiedBrightnessApplierTest, ALaptopStartedWithItsLidClosedGainsTheBacklightWhenItOpens)
{
    startWith({monitor(kMonitor, true)});
    // Added after startWith, whose availability check therefore found no panel.
    sim.backlight.addPanel(kPanel, 0.7f);  // the panel's device exists, its display is off
    settings.unifiedBrightness = 0.75;
    applier.apply(0.75);
    EXPECT_FALSE(brightness.isAvailable());
    EXPECT_FLOAT_EQ(*dimming(kMonitor), 0.25f);

    sim.displayServer.setDisplays({panel(), monitor()});
    loop.runPosted();
    // The test never calls checkAvailability again, so handling the screen change must renew the
    // answer before the brightness is applied; otherwise the 0.55 write would be missing.
    EXPECT_TRUE(brightness.isAvailable());
    EXPECT_FLOAT_EQ(*lastBacklightWrite(), 0.55f);
    EXPECT_EQ(*dimming(kMonitor), 0.0f);
}

TEST_F(UnifiedBrightnessApplierTest, AMonitorPluggedInAtNightIsDimmedAndWarmedAtOnce)
{
    startWith({monitor(kMonitor, true)});
    settings.unifiedBrightness = 0.25;
    applier.apply(0.25);
    gamma.setTemperature(2700);

    sim.displayServer.addDisplay(monitor(kMonitor2));
    // Neither apply nor setTemperature is called after the monitor appears; running the loop alone
    // has to bring it up to date.
    loop.runPosted();
    const auto tables = sim.displayServer.installedTables(kMonitor2);
    ASSERT_TRUE(tables);
    // Without a panel, brightness 0.25 means dimming 1 - 0.25 = 0.75, combined with the 2700 set
    // above. The tables must match exactly, so losing either the warmth or the dimming fails.
    const ChannelTables expected = makeTransferTables(2700, 0.75f, 1.0f);
    EXPECT_EQ(*tables, (TransferTables{expected.red, expected.green, expected.blue}));
}

TEST_F(UnifiedBrightnessApplierTest, NothingIsReappliedBeforeTheGammaControllerStarts)
{
    sim.backlight.addPanel(kPanel);
    sim.displayServer.setDisplays({panel()});
    // Observation is on but gamma.start() is left out, so a display change may refresh the list
    // yet must neither write the backlight nor install a table.
    displayService.startObservingScreenChanges();
    loop.runPosted();
    EXPECT_TRUE(sim.backlight.writes().empty());
    EXPECT_TRUE(sim.displayServer.installs().empty());
}

} // namespace
} // namespace quilo::test

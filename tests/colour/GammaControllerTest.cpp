// SPDX-License-Identifier: GPL-3.0-or-later
#include "colour/GammaController.h"

#include "base/VirtualRunLoop.h"
#include "dimming/DisplayService.h"
#include "platform/sim/SimPlatform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace quilo {
namespace {

constexpr DisplayId kLaptop = 1;
constexpr DisplayId kMonitor = 2;
constexpr DisplayId kProjector = 3;

SimDisplay display(DisplayId id)
{
    return SimDisplay{id, Rect{0, 0, 1920, 1080}, id == kLaptop, id == kLaptop, DisplayMode{1920, 1080}};
}

TransferTables asInstalled(const ChannelTables& tables)
{
    return TransferTables{tables.red, tables.green, tables.blue};
}

class GammaControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim.displayServer.setDisplays({display(kLaptop), display(kMonitor)});
        loop.runPosted();
    }

    // What a display shows now.
    std::optional<TransferTables> shown(DisplayId id) const { return sim.displayServer.installedTables(id); }
    void expectShows(DisplayId id, int kelvin, float dimming, float saturation) const
    {
        ASSERT_TRUE(shown(id)) << "display " << id << " shows its calibration";
        EXPECT_EQ(*shown(id), asInstalled(makeTransferTables(kelvin, dimming, saturation)))
            << "display " << id;
    }

    VirtualRunLoop loop;
    SimPlatform sim{loop};
    DisplayService displayService{sim.displayServer};
    GammaController gamma{displayService, sim.displayServer};
};

TEST_F(GammaControllerTest, SetOperationsBeforeStartStoreNothing)
{
    gamma.setDimming(0.5f);
    gamma.setTemperature(3400);
    gamma.setSaturation(0.0f);
    EXPECT_TRUE(gamma.currentDimming().empty());
    EXPECT_TRUE(gamma.currentTemperature().empty());
    EXPECT_TRUE(gamma.currentSaturation().empty());
    EXPECT_TRUE(sim.displayServer.installs().empty());

    // Nor does a started controller while no display is active.
    sim.displayServer.setDisplays({});
    loop.runPosted();
    gamma.start();
    gamma.setDimming(0.5f);
    EXPECT_TRUE(gamma.currentDimming().empty());
    EXPECT_TRUE(sim.displayServer.installs().empty());
}

TEST_F(GammaControllerTest, ValuesSetBeforeTheFirstDisplayIsListedReachItWhenItAppears)
{
    // A display server that lists its displays only after an asynchronous answer: the stored
    // warmth and dimming are set at start, before any display is known.
    sim.displayServer.setDisplays({});
    loop.runPosted();
    gamma.start();
    gamma.setTemperature(3400);
    gamma.setDimming(0.3f);
    ASSERT_TRUE(sim.displayServer.installs().empty());

    sim.displayServer.setDisplays({display(kLaptop), display(kMonitor)});
    loop.runPosted();
    expectShows(kLaptop, 3400, 0.3f, 1.0f);
    expectShows(kMonitor, 3400, 0.3f, 1.0f);
}

TEST_F(GammaControllerTest, StartLoadsTheDisplaysAndInstallsNothing)
{
    gamma.start();
    gamma.start();
    ASSERT_EQ(gamma.displays().size(), 2u);
    EXPECT_EQ(gamma.displays()[0].id, kLaptop);
    EXPECT_EQ(gamma.displays()[1].id, kMonitor);
    EXPECT_TRUE(sim.displayServer.installs().empty());
    EXPECT_EQ(sim.displayServer.screenChangeObserverCount(), 1u);
}

TEST_F(GammaControllerTest, EveryValueIsClampedBeforeItIsStored)
{
    gamma.start();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();

    struct FloatCase {
        float given;
        float storedDimming;
        float storedSaturation;
    };
    // NaN (a setting damaged by hand) counts as the neutral value of each quantity.
    const FloatCase floatCases[] = {
        {-0.2f, 0.0f, 0.0f}, {1.7f, 1.0f, 1.0f}, {0.4f, 0.4f, 0.4f},
        {nan, 0.0f, 1.0f},   {inf, 1.0f, 1.0f},  {-inf, 0.0f, 0.0f},
    };
    for (const FloatCase& c : floatCases) {
        SCOPED_TRACE(c.given);
        gamma.setDimming(c.given);
        gamma.setSaturation(c.given);
        for (const DisplayId id : {kLaptop, kMonitor}) {
            EXPECT_EQ(gamma.currentDimming().at(id), c.storedDimming);
            EXPECT_EQ(gamma.currentSaturation().at(id), c.storedSaturation);
        }
    }

    struct KelvinCase {
        std::int64_t given;
        int stored;
    };
    const KelvinCase kelvinCases[] = {
        {500, 1000},
        {25000, 10000},
        {1000, 1000},
        {10000, 10000},
        {4600, 4600},
        {std::numeric_limits<std::int64_t>::max(), 10000},
        {std::numeric_limits<std::int64_t>::min(), 1000},
    };
    for (const KelvinCase& c : kelvinCases) {
        SCOPED_TRACE(c.given);
        gamma.setTemperature(c.given);
        EXPECT_EQ(gamma.currentTemperature().at(kLaptop), c.stored);
        EXPECT_EQ(gamma.currentTemperature().at(kMonitor), c.stored);
    }

    // Whatever came in, no table on screen holds a NaN or a value outside [0, 1].
    for (const TableInstall& install : sim.displayServer.installs()) {
        for (const auto* table : {&install.tables.red, &install.tables.green, &install.tables.blue}) {
            ASSERT_EQ(table->size(), 256u);
            for (const float v : *table) {
                ASSERT_FALSE(std::isnan(v));
                ASSERT_GE(v, 0.0f);
                ASSERT_LE(v, 1.0f);
            }
        }
    }
}

TEST_F(GammaControllerTest, FullDimmingMakesEveryEntryBlack)
{
    gamma.start();
    gamma.setDimming(1.7f);
    const TransferTables tables = *shown(kMonitor);
    for (const auto* table : {&tables.red, &tables.green, &tables.blue}) {
        for (const float v : *table)
            EXPECT_EQ(v, 0.0f);
    }
}

TEST_F(GammaControllerTest, TheThreeQuantitiesCombineAndDoNotResetEachOther)
{
    gamma.start();
    gamma.setTemperature(3400);
    expectShows(kLaptop, 3400, 0.0f, 1.0f);
    gamma.setDimming(0.5f);
    expectShows(kLaptop, 3400, 0.5f, 1.0f);
    gamma.setSaturation(0.25f);
    expectShows(kLaptop, 3400, 0.5f, 0.25f);
    expectShows(kMonitor, 3400, 0.5f, 0.25f);

    // One install per display per operation, in the display order.
    const auto& installs = sim.displayServer.installs();
    ASSERT_EQ(installs.size(), 6u);
    for (std::size_t i = 0; i < installs.size(); ++i)
        EXPECT_EQ(installs[i].id, i % 2 == 0 ? kLaptop : kMonitor);
}

TEST_F(GammaControllerTest, AFailingDisplayIsSkippedAndRetriedByTheNextOperation)
{
    gamma.start();
    // The monitor goes away between the enumeration and the install: the report of the change
    // has not been delivered yet, so the controller still lists it.
    sim.displayServer.removeDisplay(kMonitor);
    gamma.setTemperature(2700);
    expectShows(kLaptop, 2700, 0.0f, 1.0f);
    EXPECT_EQ(gamma.currentTemperature().at(kMonitor), 2700);
    ASSERT_EQ(sim.displayServer.installs().size(), 2u);
    EXPECT_NE(sim.displayServer.installs()[1].status, status::success);

    // A display that refuses an install keeps its values and gets its full state next time.
    sim.displayServer.addDisplay(display(kMonitor));
    sim.displayServer.setInstallStatus(kMonitor, status::failure);
    gamma.setDimming(0.3f);
    EXPECT_FALSE(shown(kMonitor));
    sim.displayServer.setInstallStatus(kMonitor, status::success);
    gamma.setSaturation(0.5f);
    expectShows(kMonitor, 2700, 0.3f, 0.5f);
    expectShows(kLaptop, 2700, 0.3f, 0.5f);
}

TEST_F(GammaControllerTest, ApplyTablesReportsItsErrors)
{
    gamma.start();
    ChannelTables tables = makeTransferTables(6500, 0.0f, 1.0f);
    EXPECT_EQ(gamma.applyTables(tables, kLaptop), std::nullopt);

    ChannelTables shortBlue = tables;
    shortBlue.blue.pop_back();
    EXPECT_EQ(gamma.applyTables(shortBlue, kLaptop), GammaError::invalidTable);
    ChannelTables longRed = tables;
    longRed.red.push_back(1.0f);
    EXPECT_EQ(gamma.applyTables(longRed, kLaptop), GammaError::invalidTable);

    EXPECT_EQ(gamma.applyTables(tables, 99), GammaError::setTableFailed);
    sim.displayServer.setInstallStatus(kMonitor, status::failure);
    EXPECT_EQ(gamma.applyTables(tables, kMonitor), GammaError::setTableFailed);

    EXPECT_EQ(static_cast<int>(GammaError::displayNotFound), 0);
    EXPECT_EQ(static_cast<int>(GammaError::setTableFailed), 1);
    EXPECT_EQ(static_cast<int>(GammaError::invalidTable), 2);
}

TEST_F(GammaControllerTest, RestoreHandsBackTheCalibrationAndForgetsEverything)
{
    gamma.start();
    gamma.setTemperature(3400);
    gamma.setSaturation(0.0f);
    gamma.restoreColorSettings();
    EXPECT_EQ(sim.displayServer.restoreCount(), 1);
    EXPECT_FALSE(shown(kLaptop));
    EXPECT_TRUE(gamma.currentDimming().empty());
    EXPECT_TRUE(gamma.currentTemperature().empty());
    EXPECT_TRUE(gamma.currentSaturation().empty());
    EXPECT_EQ(gamma.displays().size(), 2u);

    gamma.setDimming(0.3f);
    expectShows(kLaptop, 6500, 0.3f, 1.0f);
}

// A display plugged in while running gets the state every other display shows, at once.
TEST_F(GammaControllerTest, ANewlyListedDisplayGetsTheLastValuesAtOnce)
{
    gamma.start();
    gamma.setDimming(0.4f);
    gamma.setTemperature(3400);
    gamma.setSaturation(0.5f);
    sim.displayServer.clearRecords();

    int reports = 0;
    auto subscription = gamma.onDisplaysChanged([&] {
        ++reports;
        EXPECT_EQ(gamma.displays().size(), 3u) << "observers see the new list";
        EXPECT_TRUE(shown(kProjector)) << "observers run after the new display is up to date";
    });
    sim.displayServer.addDisplay(display(kProjector));
    loop.runPosted();

    EXPECT_EQ(reports, 1);
    expectShows(kProjector, 3400, 0.4f, 0.5f);
    ASSERT_EQ(sim.displayServer.installs().size(), 1u) << "displays already listed are left alone";
    EXPECT_EQ(gamma.currentTemperature().at(kProjector), 3400);
    EXPECT_EQ(gamma.currentDimming().at(kProjector), 0.4f);
    EXPECT_EQ(gamma.currentSaturation().at(kProjector), 0.5f);
}

TEST_F(GammaControllerTest, ADisplayThatComesBackGetsTheValuesSetWhileItWasAway)
{
    gamma.start();
    gamma.setTemperature(3400);
    sim.displayServer.removeDisplay(kMonitor);
    loop.runPosted();
    gamma.setTemperature(2700);
    gamma.setDimming(0.2f);
    ASSERT_EQ(gamma.currentTemperature().at(kMonitor), 3400) << "entries are kept while away";

    sim.displayServer.addDisplay(display(kMonitor));
    loop.runPosted();
    expectShows(kMonitor, 2700, 0.2f, 1.0f);
}

TEST_F(GammaControllerTest, ScreenChangesInstallNothingWhenNoValueWasGiven)
{
    gamma.start();
    sim.displayServer.addDisplay(display(kProjector));
    loop.runPosted();
    EXPECT_EQ(gamma.displays().size(), 3u);
    EXPECT_TRUE(sim.displayServer.installs().empty());

    // Nor after a restore, which forgets the values: quitting must not re-tint a new screen.
    gamma.setDimming(0.5f);
    gamma.restoreColorSettings();
    sim.displayServer.clearRecords();
    sim.displayServer.removeDisplay(kProjector);
    loop.runPosted();
    sim.displayServer.addDisplay(display(kProjector));
    loop.runPosted();
    EXPECT_TRUE(sim.displayServer.installs().empty());
}

TEST_F(GammaControllerTest, ADisplayVanishingDuringTheHotPlugInstallIsSkipped)
{
    gamma.start();
    gamma.setDimming(0.5f);
    // Two displays appear in one report; one has gone again by the time tables are installed.
    sim.displayServer.addDisplay(display(kProjector));
    sim.displayServer.addDisplay(display(4));
    sim.displayServer.setInstallStatus(kProjector, status::noSuchDisplay);
    loop.runPosted();
    EXPECT_FALSE(shown(kProjector));
    expectShows(4, 6500, 0.5f, 1.0f);
    EXPECT_EQ(gamma.currentDimming().at(kProjector), 0.5f);
}

} // namespace
} // namespace quilo

// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/VirtualRunLoop.h"
#include "platform/sim/SimPlatform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quilo {
namespace {

std::vector<float> ramp(float gain)
{
    std::vector<float> table(256);
    for (int i = 0; i < 256; ++i)
        table[i] = gain * float(i) / 255.0f;
    return table;
}

int install(SimDisplayServer& server, DisplayId id, float gain)
{
    const auto table = ramp(gain);
    return server.setTransferTables(id, table, table, table);
}

class SimDisplayServerTest : public testing::Test {
protected:
    SimDisplayServerTest()
    {
        sim.displayServer.setDisplays({
            {.id = 1,
             .bounds = {0, 0, 1512, 982},
             .isMain = true,
             .isBuiltIn = true,
             .mode = DisplayMode{3024, 1964}},
            {.id = 7, .bounds = {1512, 0, 2560, 1440}, .mode = DisplayMode{2560, 1440}},
        });
        loop.runPosted(); // the set-up's own change report goes to nobody
    }

    VirtualRunLoop loop;
    SimPlatform sim{loop};
};

TEST_F(SimDisplayServerTest, AnswersQueriesFromTheScriptedList)
{
    const DisplayServer& server = sim.displayServer;
    EXPECT_EQ(server.activeDisplays(), (std::vector<DisplayId>{1, 7}));
    EXPECT_TRUE(server.isMain(1));
    EXPECT_TRUE(server.isBuiltIn(1));
    EXPECT_FALSE(server.isBuiltIn(7));
    EXPECT_EQ(server.bounds(7), (Rect{1512, 0, 2560, 1440}));
    EXPECT_EQ(server.currentMode(7), (DisplayMode{2560, 1440}));
    // An unknown display answers with neutral values, never a crash.
    EXPECT_EQ(server.bounds(99), Rect{});
    EXPECT_FALSE(server.isMain(99));
    EXPECT_EQ(server.currentMode(99), std::nullopt);
}

// The services rebuild their list on the report, so the list must already be the new one when it
// arrives, and it must arrive on the run loop, not inside the change.
TEST_F(SimDisplayServerTest, ScreenChangeIsReportedOnTheRunLoopAfterTheListChanged)
{
    std::vector<std::vector<DisplayId>> seen;
    auto subscription = sim.displayServer.onScreenParametersChanged(
        [&] { seen.push_back(sim.displayServer.activeDisplays()); });

    sim.displayServer.removeDisplay(7);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(sim.displayServer.activeDisplays(), (std::vector<DisplayId>{1}));
    loop.runPosted();
    EXPECT_EQ(seen, (std::vector<std::vector<DisplayId>>{{1}}));

    // A report already queued is not delivered once the subscription is dropped.
    sim.displayServer.addDisplay({.id = 9});
    subscription.cancel();
    loop.runPosted();
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(SimDisplayServerTest, InstallStatusCoversVanishedRefusedAndMalformedTables)
{
    SimDisplayServer& server = sim.displayServer;
    EXPECT_EQ(install(server, 1, 0.5f), status::success);
    EXPECT_EQ(server.installedTables(1)->red, ramp(0.5f));

    server.removeDisplay(7);
    EXPECT_EQ(install(server, 7, 0.5f), status::noSuchDisplay);

    server.setInstallStatus(1, status::failure);
    EXPECT_EQ(install(server, 1, 0.2f), status::failure);
    EXPECT_EQ(server.installedTables(1)->red, ramp(0.5f)) << "a refused install leaves the old tables";
    server.setInstallStatus(1, status::success);

    const std::vector<float> shortTable(255, 0.5f);
    const auto full = ramp(1);
    EXPECT_EQ(server.setTransferTables(1, shortTable, full, full), status::invalidArgument);

    ASSERT_EQ(server.installs().size(), 4u);
    EXPECT_EQ(server.installs()[1].id, 7u);
    EXPECT_NE(server.installs()[1].status, status::success);
}

TEST_F(SimDisplayServerTest, InstalledValuesAreClampedAndNaNIsBlack)
{
    auto table = ramp(1);
    table[10] = std::numeric_limits<float>::quiet_NaN();
    table[20] = -0.5f;
    table[30] = 1.5f;
    ASSERT_EQ(sim.displayServer.setTransferTables(1, table, table, table), status::success);
    const auto installed = sim.displayServer.installedTables(1)->green;
    EXPECT_EQ(installed[10], 0.0f);
    EXPECT_EQ(installed[20], 0.0f);
    EXPECT_EQ(installed[30], 1.0f);
    // The record keeps what the caller asked for, so a test can see a NaN it should not have sent.
    EXPECT_TRUE(std::isnan(sim.displayServer.installs().back().tables.green[10]));
}

// A display that comes back shows its calibration until something installs tables again; a
// restore hands every display back to its calibration.
TEST_F(SimDisplayServerTest, CalibrationComesBackOnReconnectAndOnRestore)
{
    SimDisplayServer& server = sim.displayServer;
    ASSERT_EQ(install(server, 1, 0.5f), status::success);
    ASSERT_EQ(install(server, 7, 0.5f), status::success);

    server.removeDisplay(7);
    server.addDisplay({.id = 7});
    EXPECT_EQ(server.installedTables(7), std::nullopt);
    EXPECT_TRUE(server.installedTables(1).has_value());

    server.restoreCalibration();
    EXPECT_EQ(server.installedTables(1), std::nullopt);
    EXPECT_EQ(server.restoreCount(), 1);
}

TEST(SimBacklightTest, ReadsSucceedOnlyOnControllablePanels)
{
    SimBacklight backlight;
    backlight.addPanel(1, 0.6f);
    backlight.addPanel(2);
    backlight.setReadStatus(2, status::failure);

    struct Case {
        DisplayId id;
        bool readable;
    };
    for (const Case& c : {Case{1, true}, Case{2, false}, Case{7, false}}) {
        float level = 0;
        const int result = backlight.readBrightness(c.id, level);
        EXPECT_EQ(result == status::success, c.readable) << "display " << c.id;
        EXPECT_EQ(level, c.readable ? 0.6f : 0.0f) << "a failed read leaves the level alone";
    }

    EXPECT_EQ(backlight.setBrightness(1, 0.1f), status::success);
    EXPECT_EQ(backlight.setBrightness(1, 1.5f), status::success);
    EXPECT_EQ(backlight.level(1), 1.0f);
    EXPECT_EQ(backlight.setBrightness(1, std::nanf("")), status::invalidArgument);
    EXPECT_EQ(backlight.level(1), 1.0f);
    EXPECT_NE(backlight.setBrightness(7, 0.5f), status::success);
    EXPECT_EQ(backlight.writes().size(), 4u);
    EXPECT_EQ(backlight.writes().front(), (BacklightWrite{1, 0.1f, status::success}));
}

TEST(SimPlatformTest, InstallsItselfAsCurrentUntilDestroyed)
{
    VirtualRunLoop loop;
    {
        SimPlatform sim(loop);
        sim.makeCurrent();
        EXPECT_EQ(&Platform::current().displayServer, &sim.displayServer);
        EXPECT_EQ(&Platform::current().applicationShell, &sim.applicationShell);
    }
    EXPECT_DEATH(Platform::current(), "no platform installed");
}

} // namespace
} // namespace quilo

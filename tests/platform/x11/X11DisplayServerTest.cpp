// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/x11/X11DisplayServer.h"

#include "base/VirtualRunLoop.h"
#include "platform/x11/RampProbe.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/XorgFixture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace quilo {
namespace {

using test::linearRamp;
using test::RampProbe;
using test::scaledTable;

// What a 256-entry CRTC must hold for a table scaled by `gain`, worked out independently of the
// resampler: entry i is gain * i / 255 in 16 bits.
std::vector<std::uint16_t> expectedChannel(float gain)
{
    std::vector<std::uint16_t> v(256);
    for (int i = 0; i < 256; ++i)
        v[std::size_t(i)] = std::uint16_t(std::lround(double(gain * float(i) / 255.0f) * 65535.0));
    return v;
}

GammaRamp expectedRamp(float red, float green, float blue)
{
    return {expectedChannel(red), expectedChannel(green), expectedChannel(blue)};
}

class X11DisplayServerTest : public test::XorgFixture {
protected:
    void SetUp() override
    {
        XorgFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        probe = std::make_unique<RampProbe>(displayName());
        ASSERT_TRUE(probe->isOpen());
        connection = std::make_unique<X11Connection>(loop, displayName());
        ASSERT_TRUE(connection->isUsable());
    }
    void TearDown() override
    {
        displays.reset();
        connection.reset();
        probe.reset();
        XorgFixture::TearDown();
    }

    X11DisplayServer& start()
    {
        displays = std::make_unique<X11DisplayServer>(
            *connection, loop, X11DisplayServer::Options{runtime.path(), {}, /*watchSleep=*/false});
        reportSubscription = displays->onScreenParametersChanged([this] { ++reports; });
        return *displays;
    }

    // Lets the events of an outside change arrive, then runs the loop's posted work.
    void settle()
    {
        connection->sync();
        loop.runPosted();
    }

    int install(const std::string& output, float red, float green, float blue)
    {
        const auto r = scaledTable(red), g = scaledTable(green), b = scaledTable(blue);
        return displays->setTransferTables(probe->output(output), r, g, b);
    }

    VirtualRunLoop loop;
    test::TempDir runtime;
    std::unique_ptr<RampProbe> probe;
    std::unique_ptr<X11Connection> connection;
    std::unique_ptr<X11DisplayServer> displays;
    Subscription reportSubscription;
    int reports = 0;
};

TEST_F(X11DisplayServerTest, ListsTheOutputsThatDriveACrtcWithTheirGeometry)
{
    auto& d = start();
    const DisplayId d0 = probe->output("DUMMY0"), d1 = probe->output("DUMMY1"), d2 = probe->output("DUMMY2");
    EXPECT_EQ(d.activeDisplays(), (std::vector<DisplayId>{d0, d1, d2}));

    struct Expected {
        DisplayId id;
        Rect bounds;
        DisplayMode mode;
        bool main;
    };
    const Expected expected[] = {
        {d0, {0, 0, 1024, 768}, {1024, 768}, true},
        {d1, {1024, 0, 1280, 720}, {1280, 720}, false},
        {d2, {2304, 0, 800, 600}, {800, 600}, false},
    };
    for (const auto& e : expected) {
        EXPECT_EQ(d.bounds(e.id), e.bounds) << e.id;
        EXPECT_EQ(d.currentMode(e.id), e.mode) << e.id;
        EXPECT_EQ(d.isMain(e.id), e.main) << e.id;
        EXPECT_FALSE(d.isBuiltIn(e.id)) << "DUMMY outputs are external";
    }

    // A disconnected output and a made-up id are not displays.
    const DisplayId off = probe->output("DUMMY5");
    for (DisplayId unknown : {off, DisplayId(0x7ffffff0)}) {
        EXPECT_EQ(d.bounds(unknown), Rect{});
        EXPECT_EQ(d.currentMode(unknown), std::nullopt);
        EXPECT_FALSE(d.isMain(unknown));
    }
}

TEST_F(X11DisplayServerTest, MainFollowsThePrimaryOutputAndFallsBackToTheFirst)
{
    auto& d = start();
    const DisplayId d0 = probe->output("DUMMY0"), d1 = probe->output("DUMMY1");

    probe->setPrimary("DUMMY1");
    settle();
    EXPECT_TRUE(d.isMain(d1));
    EXPECT_FALSE(d.isMain(d0));

    probe->setPrimary("");
    settle();
    EXPECT_TRUE(d.isMain(d0));
    EXPECT_FALSE(d.isMain(d1));
}

TEST_F(X11DisplayServerTest, InstalledTablesAreOnTheCrtcEntryByEntry)
{
    auto& d = start();
    const auto untouched = probe->ramp(probe->crtcOf("DUMMY1"));

    ASSERT_EQ(install("DUMMY0", 0.5f, 0.25f, 1.0f), status::success);
    EXPECT_EQ(probe->ramp(probe->crtcOf("DUMMY0")), expectedRamp(0.5f, 0.25f, 1.0f));
    EXPECT_EQ(probe->ramp(probe->crtcOf("DUMMY1")), untouched);

    // Values outside 0..1 reach the hardware clamped, NaN as black.
    std::vector<float> wild(256, 2.0f);
    wild[0] = -1.0f;
    wild[1] = std::nanf("");
    ASSERT_EQ(d.setTransferTables(probe->output("DUMMY1"), wild, wild, wild), status::success);
    const auto ramp = probe->ramp(probe->crtcOf("DUMMY1"));
    EXPECT_EQ(ramp.red[0], 0u);
    EXPECT_EQ(ramp.red[1], 0u);
    EXPECT_EQ(ramp.red[255], 65535u);

    // Installing is not a change of the screen configuration.
    settle();
    EXPECT_EQ(reports, 0);
}

TEST_F(X11DisplayServerTest, RefusesTablesItCannotInstall)
{
    auto& d = start();
    const DisplayId d0 = probe->output("DUMMY0");
    const auto before = probe->ramp(probe->crtcOf("DUMMY0"));
    const auto t256 = scaledTable(0.5f);
    const std::vector<float> t255(255, 0.5f), t1(1, 0.5f);

    EXPECT_EQ(d.setTransferTables(d0, t256, t256, t255), status::invalidArgument);
    EXPECT_EQ(d.setTransferTables(d0, t1, t1, t1), status::invalidArgument);
    EXPECT_EQ(d.setTransferTables(probe->output("DUMMY5"), t256, t256, t256), status::noSuchDisplay);
    EXPECT_EQ(d.setTransferTables(0x7ffffff0, t256, t256, t256), status::noSuchDisplay);
    EXPECT_EQ(probe->ramp(probe->crtcOf("DUMMY0")), before);
}

TEST_F(X11DisplayServerTest, RestoreBringsBackTheRampsFirstSeenAndNothingReinstallsThem)
{
    // Some calibration other than the server's default, loaded before Quilo starts.
    GammaRamp calibration = linearRamp(256);
    for (auto& v : calibration.blue)
        v = std::uint16_t(v * 0.9);
    const auto crtc0 = probe->crtcOf("DUMMY0");
    const auto crtc1 = probe->crtcOf("DUMMY1");
    probe->setRamp(crtc0, calibration);

    auto& d = start();
    ASSERT_EQ(install("DUMMY0", 0.3f, 0.3f, 0.3f), status::success);
    ASSERT_EQ(install("DUMMY0", 0.2f, 0.2f, 0.2f),
              status::success); // the first-seen ramp stays the calibration
    ASSERT_EQ(install("DUMMY1", 0.3f, 0.3f, 0.3f), status::success);

    d.restoreCalibration();
    EXPECT_EQ(probe->ramp(crtc0), calibration);
    EXPECT_EQ(probe->ramp(crtc1), linearRamp(256));

    // The forgotten tables do not come back with the next configuration change.
    ASSERT_EQ(server().xrandr({"--output", "DUMMY2", "--off"}), 0);
    settle();
    EXPECT_EQ(probe->ramp(crtc0), calibration);
}

TEST_F(X11DisplayServerTest, HotPlugIsReportedOnceAndAnUnpluggedDisplayIsSkipped)
{
    auto& d = start();
    const DisplayId d1 = probe->output("DUMMY1");
    const auto crtc1 = probe->crtcOf("DUMMY1");
    ASSERT_EQ(install("DUMMY1", 0.4f, 0.4f, 0.4f), status::success);

    // Two outputs unplugged in quick succession: one report, after which the queries agree.
    ASSERT_EQ(server().xrandr({"--output", "DUMMY1", "--off"}), 0);
    ASSERT_EQ(server().xrandr({"--output", "DUMMY2", "--off"}), 0);
    connection->sync();
    EXPECT_EQ(reports, 0) << "reports come on the run loop";
    std::vector<DisplayId> seen;
    auto look = d.onScreenParametersChanged([&] { seen = d.activeDisplays(); });
    loop.runPosted();
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(seen, std::vector<DisplayId>{probe->output("DUMMY0")});

    // The gone display is skipped, and its CRTC is back on its calibration for whoever takes it.
    EXPECT_EQ(install("DUMMY1", 0.1f, 0.1f, 0.1f), status::noSuchDisplay);
    EXPECT_EQ(probe->ramp(crtc1), linearRamp(256));

    // Plugged in again it is a display once more, showing its calibration until the next install.
    ASSERT_EQ(server().xrandr({"--output", "DUMMY1", "--auto"}), 0);
    settle();
    EXPECT_EQ(reports, 2);
    ASSERT_EQ(d.activeDisplays().size(), 2u);
    EXPECT_EQ(d.currentMode(d1), (DisplayMode{1280, 720}));
    EXPECT_EQ(probe->ramp(probe->crtcOf("DUMMY1")), linearRamp(256));
    EXPECT_EQ(install("DUMMY1", 0.1f, 0.1f, 0.1f), status::success);
}

// A display that goes while a fade is running: the next step must see it gone even though the
// run loop has not delivered the report yet.
TEST_F(X11DisplayServerTest, AnOutputUnpluggedMidFadeFailsTheNextStep)
{
    start();
    ASSERT_EQ(install("DUMMY2", 0.9f, 0.9f, 0.9f), status::success);
    ASSERT_EQ(server().xrandr({"--output", "DUMMY2", "--off"}), 0);
    EXPECT_EQ(install("DUMMY2", 0.8f, 0.8f, 0.8f), status::noSuchDisplay);
    EXPECT_EQ(install("DUMMY0", 0.8f, 0.8f, 0.8f), status::success);
}

// A batch sends every install before it waits once; each result still belongs to its own
// display, and a display that cannot take its tables does not hold back the others.
TEST_F(X11DisplayServerTest, ABatchInstallsEveryDisplayAndAttributesEachResult)
{
    auto& d = start();
    ASSERT_EQ(server().xrandr({"--output", "DUMMY2", "--off"}), 0);
    const auto half = scaledTable(0.5f), quarter = scaledTable(0.25f);
    const std::vector<float> short255(255, 0.5f);
    const std::vector<DisplayServer::DisplayTables> batch{
        {probe->output("DUMMY0"), half, half, half},
        {probe->output("DUMMY1"), half, half, short255},
        {probe->output("DUMMY2"), half, half, half}, // unplugged just now, report not yet delivered
        {0x7ffffff0, half, half, half},
        {probe->output("DUMMY1"), quarter, quarter, quarter},
    };
    const std::vector<int> results = d.installTables(batch);
    EXPECT_EQ(results, (std::vector<int>{status::success, status::invalidArgument, status::noSuchDisplay,
                                         status::noSuchDisplay, status::success}));
    EXPECT_EQ(probe->ramp(probe->crtcOf("DUMMY0")), expectedRamp(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(probe->ramp(probe->crtcOf("DUMMY1")), expectedRamp(0.25f, 0.25f, 0.25f));
}

TEST_F(X11DisplayServerTest, RampsResetBehindItsBackAreInstalledAgain)
{
    auto& d = start();
    const auto crtc0 = probe->crtcOf("DUMMY0");
    ASSERT_EQ(install("DUMMY0", 0.5f, 0.5f, 0.5f), status::success);
    const auto dimmed = expectedRamp(0.5f, 0.5f, 0.5f);

    // A mode set that loads the default ramp (as drivers may do) is followed by a reinstall.
    probe->setRamp(crtc0, linearRamp(256));
    ASSERT_EQ(server().xrandr({"--output", "DUMMY0", "--pos", "0x8"}), 0);
    settle();
    EXPECT_EQ(probe->ramp(crtc0), dimmed);

    // Resume from sleep: the hook installs every display's last tables.
    probe->setRamp(crtc0, linearRamp(256));
    d.reinstallAll();
    EXPECT_EQ(probe->ramp(crtc0), dimmed);
}

TEST_F(X11DisplayServerTest, AServerThatWentAwayFailsInstallsWithoutHarm)
{
    auto& d = start();
    ASSERT_EQ(install("DUMMY0", 0.5f, 0.5f, 0.5f), status::success);
    const DisplayId d0 = probe->output("DUMMY0");
    probe.reset();
    server().stop();
    const auto t = scaledTable(0.4f);
    EXPECT_NE(d.setTransferTables(d0, t, t, t), status::success);
    d.restoreCalibration();
    d.reinstallAll();
    d.shutdown();
    loop.runPosted();
}

} // namespace
} // namespace quilo

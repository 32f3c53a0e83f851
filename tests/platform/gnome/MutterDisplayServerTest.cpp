// SPDX-License-Identifier: GPL-3.0-or-later
// The Mutter display server against fakes of Mutter's display configuration and GNOME's colour
// daemon on a private session bus.
#include "platform/gnome/MutterDisplayServer.h"

#include "DBusTestBus.h"
#include "FakeMutter.h"
#include "app/QtRunLoop.h"
#include "colour/TransferTables.h"

#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>

namespace quilo {
namespace {

using test::DBusTestBus;
using test::FakeMutter;
using test::FakeNightLight;

constexpr int waitMs = 10000; // a bound for a broken test, not a timing expectation

// Brightness 0.3 and a fixed warmth of 0.25, as the services turn them into tables.
constexpr float dimming = 0.7f;
const int quiloKelvin = 6500 - int(std::trunc(0.25 * 3800));

GammaRamp reference(int kelvin, float dim, std::size_t size)
{
    const ChannelTables t = makeTransferTables(kelvin, dim, 1.0f);
    return makeGammaRamp(t.red, t.green, t.blue, size);
}

std::vector<FakeMutter::Monitor> laptopAndMonitor()
{
    return {{"eDP-1", "eDP", 41, 0, 0, 2560, 1600, false, 1024},
            {"HDMI-1", "HDMI", 42, 2560, 0, 1920, 1080, true, 256}};
}

class MutterDisplayServerTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!m_bus.isRunning())
            GTEST_SKIP() << m_bus.error().toStdString();
        m_mutter = std::make_unique<FakeMutter>(m_bus.connect(), laptopAndMonitor());
        m_nightLight = std::make_unique<FakeNightLight>(m_bus.connect());
        ASSERT_TRUE(m_mutter->isUp());
    }

    // The server under test, with the slow check off: the tests call checkTables themselves.
    MutterDisplayServer& start()
    {
        m_server = std::make_unique<MutterDisplayServer>(m_bus.connect(), m_loop,
                                                         MutterDisplayServer::Options{.checkInterval = 0});
        m_reports = m_server->onScreenParametersChanged([this] { ++m_reportCount; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_reportCount == 1; }, waitMs));
        return *m_server;
    }

    void dimBoth(int kelvin = quiloKelvin)
    {
        const ChannelTables t = makeTransferTables(kelvin, dimming, 1.0f);
        for (DisplayId id : m_server->activeDisplays())
            ASSERT_EQ(m_server->setTransferTables(id, t.red, t.green, t.blue), status::success);
    }

    bool showsOnBoth(int kelvin, float dim = dimming)
    {
        return m_mutter->onScreen(0) == reference(kelvin, dim, 1024) &&
               m_mutter->onScreen(1) == reference(kelvin, dim, 256);
    }

    DBusTestBus m_bus;
    QtRunLoop m_loop;
    std::unique_ptr<FakeMutter> m_mutter;
    std::unique_ptr<FakeNightLight> m_nightLight;
    std::unique_ptr<MutterDisplayServer> m_server;
    Subscription m_reports;
    int m_reportCount = 0;
};

TEST_F(MutterDisplayServerTest, DisplaysAreMuttersOutputsWithTheirConnectorsAndPrimary)
{
    auto& server = start();
    ASSERT_EQ(server.activeDisplays(), (std::vector<DisplayId>{41, 42}));
    EXPECT_TRUE(server.isBuiltIn(41));
    EXPECT_FALSE(server.isBuiltIn(42));
    EXPECT_TRUE(server.isMain(42));
    EXPECT_FALSE(server.isMain(41));
    EXPECT_EQ(server.bounds(42).x, 2560);
    EXPECT_EQ(server.currentMode(41), (DisplayMode{2560, 1600}));
    EXPECT_EQ(server.setTransferTables(7, std::vector<float>{0, 1}, std::vector<float>{0, 1},
                                       std::vector<float>{0, 1}),
              status::noSuchDisplay);
    EXPECT_EQ(server.setTransferTables(41, std::vector<float>{0, 1}, std::vector<float>{0, 1},
                                       std::vector<float>{0}),
              status::invalidArgument);
}

TEST_F(MutterDisplayServerTest, TablesOnTwoCrtcsEqualTheReferenceAtEachGammaSize)
{
    start();
    dimBoth();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_mutter->installsOn(0) == 1 && m_mutter->installsOn(1) == 1; },
                                waitMs));
    EXPECT_EQ(m_mutter->lastInstallOn(0), reference(quiloKelvin, dimming, 1024));
    EXPECT_EQ(m_mutter->lastInstallOn(1), reference(quiloKelvin, dimming, 256));
    EXPECT_EQ(m_mutter->installs().back().serial, m_mutter->serial());
}

TEST_F(MutterDisplayServerTest, HotPlugIsReportedAndTheTablesGoOnAgainUnderTheNewSerial)
{
    start();
    dimBoth();
    ASSERT_TRUE(QTest::qWaitFor([&] { return showsOnBoth(quiloKelvin); }, waitMs));
    auto monitors = laptopAndMonitor();
    monitors[1].winsysId = 43; // another monitor in the HDMI port
    monitors.push_back({"DP-2", "DisplayPort", 44, 4480, 0, 1920, 1080, false, 256});
    m_mutter->replug(monitors);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_reportCount == 2; }, waitMs));
    EXPECT_EQ(m_server->activeDisplays(), (std::vector<DisplayId>{41, 43, 44}));
    // The laptop keeps its dimming; the new monitors wait for the services to dim them.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return m_mutter->onScreen(0) == reference(quiloKelvin, dimming, 1024); }, waitMs));
    EXPECT_EQ(m_mutter->installs().back().serial, m_mutter->serial());
    EXPECT_EQ(m_mutter->onScreen(1), FakeMutter::identity(256));
}

TEST_F(MutterDisplayServerTest, ASerialThatMovedOnIsReadAgainAndTheInstallRepeated)
{
    start();
    m_mutter->bumpSerial();
    dimBoth();
    ASSERT_TRUE(QTest::qWaitFor([&] { return showsOnBoth(quiloKelvin); }, waitMs));
    EXPECT_EQ(m_mutter->installs().back().serial, m_mutter->serial());
}

TEST_F(MutterDisplayServerTest, TablesMutterRewritesAreTheNewCalibrationAndOursGoOnAgain)
{
    start();
    dimBoth();
    ASSERT_TRUE(QTest::qWaitFor([&] { return showsOnBoth(quiloKelvin); }, waitMs));
    const GammaRamp profile = reference(5000, 0.05f, 1024); // a colour profile Mutter applies
    m_mutter->rewrite(0, profile);
    m_server->checkTables();
    ASSERT_TRUE(QTest::qWaitFor([&] { return showsOnBoth(quiloKelvin); }, waitMs));
    EXPECT_EQ(m_server->calibration().at(0), profile);
    EXPECT_EQ(m_mutter->installsOn(1), 1u) << "the untouched CRTC is left alone";

    m_server->restoreCalibration();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_mutter->onScreen(0) == profile; }, waitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_mutter->onScreen(1) == FakeMutter::identity(256); }, waitMs));
    m_server->checkTables();
    QTest::qWait(100);
    EXPECT_EQ(m_mutter->onScreen(0), profile) << "nothing installs the tables again after the restore";
}

// Night Light carries GNOME's temperature, Quilo only dims: over a sunset of Night Light steps
// (Mutter rewriting its own tables at each), every table Quilo installs is GNOME's temperature
// of that moment with Quilo's dimming, never Quilo's own warmth and never undimmed.
TEST_F(MutterDisplayServerTest, WhileNightLightIsActiveTheTablesCarryItsTemperatureAndOurDimming)
{
    start();
    dimBoth();
    ASSERT_TRUE(QTest::qWaitFor([&] { return showsOnBoth(quiloKelvin); }, waitMs));
    const std::size_t before = m_mutter->installs().size();

    std::vector<int> steps;
    for (int kelvin = 6000; kelvin >= 3500; kelvin -= 500) {
        steps.push_back(kelvin);
        m_mutter->rewrite(0, reference(kelvin, 0.0f, 1024));
        m_mutter->rewrite(1, reference(kelvin, 0.0f, 256));
        m_nightLight->set(true, unsigned(kelvin));
        ASSERT_TRUE(QTest::qWaitFor([&] { return showsOnBoth(kelvin); }, waitMs)) << kelvin;
        EXPECT_EQ(m_server->nightLightTemperature(), kelvin);
    }
    std::size_t step = 0;
    for (std::size_t i = before; i < m_mutter->installs().size(); ++i) {
        const auto& install = m_mutter->installs()[i];
        const std::size_t size = install.ramp.size();
        while (step < steps.size() && install.ramp != reference(steps[step], dimming, size))
            ++step;
        ASSERT_LT(step, steps.size()) << "install " << i << " is not a step of the sunset, in order";
    }

    // Night Light off: Quilo's own warmth comes back.
    m_nightLight->set(false, 6500);
    ASSERT_TRUE(QTest::qWaitFor([&] { return showsOnBoth(quiloKelvin); }, waitMs));
    EXPECT_EQ(m_server->nightLightTemperature(), std::nullopt);
}

TEST_F(MutterDisplayServerTest, MutterLeavingIsReportedOnceAndLaterInstallsFail)
{
    auto& server = start();
    int lost = 0;
    auto subscription = server.onMutterLost([&] { ++lost; });
    m_mutter->goAway();
    ASSERT_TRUE(QTest::qWaitFor([&] { return lost == 1; }, waitMs));
    const ChannelTables t = makeTransferTables(quiloKelvin, dimming, 1.0f);
    EXPECT_EQ(server.setTransferTables(41, t.red, t.green, t.blue), status::failure);
    server.checkTables();
    server.restoreCalibration();
    QTest::qWait(100);
    EXPECT_EQ(lost, 1);
}

TEST(MutterDisplayServerGarbageTest, AMutterAnsweringInAnotherShapeGivesNoDisplays)
{
    DBusTestBus bus;
    if (!bus.isRunning())
        GTEST_SKIP() << bus.error().toStdString();
    test::FakeDBusService mutter(bus.connect(), QStringLiteral("org.gnome.Mutter.DisplayConfig"));
    mutter.handle(QStringLiteral("/org/gnome/Mutter/DisplayConfig"),
                  [](const QDBusMessage& call) -> std::optional<QDBusMessage> {
                      return call.createReply(QVariant(QStringLiteral("not resources")));
                  });
    QtRunLoop loop;
    MutterDisplayServer server(bus.connect(), loop, MutterDisplayServer::Options{.checkInterval = 0});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !mutter.calls("GetResources").empty(); }, waitMs));
    QTest::qWait(100);
    EXPECT_TRUE(server.activeDisplays().empty());
    EXPECT_FALSE(server.isConnected());
}

} // namespace
} // namespace quilo

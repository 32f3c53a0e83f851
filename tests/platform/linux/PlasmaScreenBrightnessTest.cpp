// SPDX-License-Identifier: GPL-3.0-or-later
// Plasma's brightness backend against a fake PowerDevil (org.kde.ScreenBrightness, its root
// object and one object per display) on a private bus standing in for the session bus.
#include "platform/linux/PlasmaScreenBrightness.h"

#include "DBusTestBus.h"
#include "FakePowerDevil.h"

#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace quilo {
namespace {

using test::DBusTestBus;
using test::FakeDisplay;
using test::FakePowerDevil;

constexpr int waitMs = 10000; // a bound for a broken test, not a timing expectation
class PlasmaScreenBrightnessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!bus.isRunning())
            GTEST_SKIP() << "no private D-Bus bus: " << bus.error().toStdString();
        powerDevil.emplace(bus.connect());
    }

    // A laptop panel (not first in Plasma's list, so the main display is found by being internal)
    // and a DDC monitor with a scale of its own.
    void addLaptopAndMonitor()
    {
        powerDevil->add(QStringLiteral("display0"), {QStringLiteral("Dell U2720Q"), false, 100, 50});
        powerDevil->add(QStringLiteral("display1"), {QStringLiteral("Built-in Screen"), true, 19200, 19200});
    }

    DBusTestBus bus;
    std::optional<FakePowerDevil> powerDevil;
};

TEST_F(PlasmaScreenBrightnessTest, EveryListedDisplayIsABuiltInDisplayWhoseLevelsSpanPlasmasScale)
{
    addLaptopAndMonitor();
    PlasmaScreenBrightness brightness(bus.connect());
    PlasmaDisplayServer server(brightness);

    ASSERT_EQ(server.activeDisplays().size(), 2u);
    const DisplayId monitor = server.activeDisplays()[0];
    const DisplayId panel = server.activeDisplays()[1];
    EXPECT_TRUE(server.isBuiltIn(monitor));
    EXPECT_TRUE(server.isMain(panel));
    EXPECT_FALSE(server.isMain(monitor));

    float level = -1;
    ASSERT_EQ(brightness.readBrightness(monitor, level), status::success);
    EXPECT_FLOAT_EQ(level, 0.55f); // half of Plasma's scale is half of the services' 0.1 .. 1
    ASSERT_EQ(brightness.readBrightness(panel, level), status::success);
    EXPECT_FLOAT_EQ(level, 1.0f);

    const std::vector<float> ramp(256, 0.5f);
    EXPECT_EQ(server.setTransferTables(panel, ramp, ramp, ramp), status::unsupported);
}

TEST_F(PlasmaScreenBrightnessTest, WritesReachEveryDisplayOnItsOwnScaleWithoutTheIndicator)
{
    addLaptopAndMonitor();
    PlasmaScreenBrightness brightness(bus.connect());
    const auto ids = PlasmaDisplayServer(brightness).activeDisplays();

    struct Case {
        float level;
        int monitor;
        int panel;
    };
    for (const Case& c :
         {Case{0.1f, 0, 0}, Case{1.0f, 100, 19200}, Case{0.28f, 20, 3840}, Case{0.0f, 0, 0}}) {
        SCOPED_TRACE(c.level);
        for (const DisplayId id : ids)
            EXPECT_EQ(brightness.setBrightness(id, c.level), status::success);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return powerDevil->brightness(QStringLiteral("display0")) == c.monitor &&
                       powerDevil->brightness(QStringLiteral("display1")) == c.panel;
            },
            waitMs));
    }
    const QDBusMessage last = powerDevil->sets().back();
    EXPECT_EQ(last.arguments().at(1).toUInt(), PlasmaScreenBrightness::suppressIndicator);
    EXPECT_EQ(last.arguments().at(2).toString(), QLatin1String(PlasmaScreenBrightness::changeContext));

    // The level a display already has sends nothing; NaN is refused.
    const std::size_t sent = powerDevil->sets().size();
    EXPECT_EQ(brightness.setBrightness(ids[0], 0.0f), status::success);
    EXPECT_EQ(brightness.setBrightness(ids[0], std::numeric_limits<float>::quiet_NaN()),
              status::invalidArgument);
    QTest::qWait(100);
    EXPECT_EQ(powerDevil->sets().size(), sent);
}

TEST_F(PlasmaScreenBrightnessTest, OnlyOutsideChangesOfTheMainDisplayComeBack)
{
    addLaptopAndMonitor();
    PlasmaScreenBrightness brightness(bus.connect());
    const auto ids = PlasmaDisplayServer(brightness).activeDisplays();
    std::vector<float> reported;
    Subscription watch = brightness.onChangedElsewhere([&](float level) { reported.push_back(level); });

    // Quilo's own write comes back with its name and context: not reported.
    ASSERT_EQ(brightness.setBrightness(ids[1], 0.55f), status::success);
    ASSERT_TRUE(QTest::qWaitFor([&] { return powerDevil->sets().size() == 1; }, waitMs));
    // Another monitor changed elsewhere: its level is kept, not reported.
    powerDevil->changeElsewhere(QStringLiteral("display0"), 10);
    // The panel changed by the keys: reported once.
    powerDevil->changeElsewhere(QStringLiteral("display1"), 1920);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reported.empty(); }, waitMs));
    QTest::qWait(100);

    ASSERT_EQ(reported.size(), 1u);
    EXPECT_FLOAT_EQ(reported[0], 0.19f);
    float level = 0;
    ASSERT_EQ(brightness.readBrightness(ids[0], level), status::success);
    EXPECT_FLOAT_EQ(level, 0.19f);
    // Applying the reported level again writes nothing: no echo.
    EXPECT_EQ(brightness.setBrightness(ids[1], reported[0]), status::success);
    QTest::qWait(100);
    EXPECT_EQ(powerDevil->sets().size(), 1u);
}

TEST_F(PlasmaScreenBrightnessTest, AnAddedDisplayIsListedAndAnnounced)
{
    powerDevil->add(QStringLiteral("display0"), {QStringLiteral("Panel"), true, 255, 128});
    PlasmaScreenBrightness brightness(bus.connect());
    int announced = 0;
    Subscription watch = brightness.onDisplaysChanged([&] { ++announced; });

    powerDevil->add(QStringLiteral("display1"), {QStringLiteral("Monitor"), false, 100, 100});
    powerDevil->announceAdded(QStringLiteral("display1"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return brightness.displays().size() == 2; }, waitMs));
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(brightness.mainDisplay(), brightness.displays()[0].id);
}

TEST_F(PlasmaScreenBrightnessTest, DisplaysThatAnswerGarbageAreLeftOut)
{
    powerDevil->add(QStringLiteral("display0"), {QStringLiteral("No scale"), true, 0, 0});
    powerDevil->add(QStringLiteral("display1"), {QStringLiteral("Text"), false, QStringLiteral("100"), 5});
    powerDevil->add(QStringLiteral("display2"), {QStringLiteral("Good"), false, 100, 150});
    PlasmaScreenBrightness brightness(bus.connect());

    ASSERT_EQ(brightness.displays().size(), 1u);
    EXPECT_EQ(brightness.displays()[0].dbusName, QStringLiteral("display2"));
    EXPECT_EQ(brightness.displays()[0].brightness, 100); // an out-of-range level is bounded
}

TEST(PlasmaScreenBrightnessAbsentTest, WithoutPowerDevilThereIsNoDisplayAndNoBrightness)
{
    DBusTestBus bus;
    if (!bus.isRunning())
        GTEST_SKIP() << "no private D-Bus bus: " << bus.error().toStdString();
    PlasmaScreenBrightness brightness(bus.connect());
    float level = 0;
    EXPECT_TRUE(brightness.displays().empty());
    EXPECT_NE(brightness.readBrightness(1, level), status::success);
    EXPECT_FALSE(brightness.mainDisplay());
}

} // namespace
} // namespace quilo

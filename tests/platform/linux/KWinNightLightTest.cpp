// SPDX-License-Identifier: GPL-3.0-or-later
// Quilo's colour temperature as KWin's Night Light: the [NightColor] group of a kwinrc of the
// test's own, edited in place, and the reload signal on a private bus.
#include "platform/linux/KWinNightLight.h"

#include "platform/linux/KConfigText.h"

#include "KwinrcFixture.h"

#include <QFile>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace quilo {
namespace {

constexpr int waitMs = 10000; // a bound for a broken test, not a timing expectation

// Other groups, a comment, KConfig markers and a blank line that must survive every write.
const QByteArray neighbours =
    "[Compositing]\nBackend=OpenGL\n\n# kept as it is\n[Effect-overview][$i]\nBorderActivate=9\n";

class KWinNightLightTest : public test::KwinrcFixture {
protected:
    void SetUp() override
    {
        KwinrcFixture::SetUp();
        if (IsSkipped())
            return;
        // KWin's configuration watcher: a ConfigChanged on /kwinrc of exactly KConfig's type (each
        // group with its changed keys; a signal of another type is not delivered) starts the marker.
        listener = bus.connect();
        reloadMarker.setInterval(3600 * 1000);
        ASSERT_TRUE(listener->connect(
            QString(), QStringLiteral("/kwinrc"), QStringLiteral("org.kde.kconfig.notify"),
            QStringLiteral("ConfigChanged"), QStringLiteral("a{saay}"), &reloadMarker, SLOT(start())));
    }

    bool reloadAsked()
    {
        return QTest::qWaitFor([&] { return reloadMarker.isActive(); }, waitMs);
    }

    std::optional<QDBusConnection> listener;
    QTimer reloadMarker;
};

TEST_F(KWinNightLightTest, QuilosTemperatureBecomesKWinsConstantNightLightAndKWinIsAskedToReload)
{
    struct Case {
        const char* name;
        QByteArray before;
        QByteArray after;
    };
    const Case cases[] = {
        {"no configuration yet", "", "[NightColor]\nActive=true\nMode=Constant\nNightTemperature=4600\n"},
        {"Night Light off, other keys and groups kept",
         neighbours + "[NightColor]\nActive=false\nDayTemperature=6000\n\n[Wayland]\nInputMethod=\n",
         neighbours + "[NightColor]\nActive=true\nDayTemperature=6000\nMode=Constant\nNightTemperature="
                      "4600\n\n[Wayland]\nInputMethod=\n"},
        {"Quilo's own constant temperature from an earlier run",
         neighbours + "[NightColor]\nActive=true\nMode=Constant\nNightTemperature=3400\n",
         neighbours + "[NightColor]\nActive=true\nMode=Constant\nNightTemperature=4600\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reloadMarker.stop();
        writeConfig(c.before);
        KWinNightLight nightLight(bus.connect(), path);
        nightLight.setTemperature(4600);
        nightLight.flush();
        EXPECT_EQ(config().toStdString(), c.after.toStdString());
        EXPECT_FALSE(nightLight.leftToPlasma());
        EXPECT_TRUE(reloadAsked());
    }
}

TEST_F(KWinNightLightTest, APlasmaScheduleIsLeftAloneAndSaidSo)
{
    for (const QByteArray& schedule : {QByteArray("[NightColor]\nActive=true\nMode=DarkLight\n"),
                                       QByteArray("[NightColor]\nActive=true\n"), // Plasma's default mode
                                       QByteArray("[NightColor]\nActive[$i]=false\n")}) {
        SCOPED_TRACE(schedule.toStdString());
        writeConfig(neighbours + schedule);
        KWinNightLight nightLight(bus.connect(), path);
        nightLight.setTemperature(3400);
        nightLight.flush();
        EXPECT_EQ(config(), neighbours + schedule);
        EXPECT_TRUE(nightLight.leftToPlasma());
    }
}

TEST_F(KWinNightLightTest, APlasmaScheduleIsTakenOverOnlyWhileTheUserLetsQuiloAndComesBackAfter)
{
    const QByteArray schedule = neighbours + "[NightColor]\nActive=true\nMode=DarkLight\n";
    const QByteArray quilos =
        neighbours + "[NightColor]\nActive=true\nMode=Constant\nNightTemperature=3400\n";
    writeConfig(schedule);
    KWinNightLight nightLight(bus.connect(), path);
    // What the views are told: who is in charge, at each change only.
    std::vector<bool> inCharge;
    Subscription reports =
        nightLight.leftToPlasmaState().changes([&](bool left) { inCharge.push_back(left); });
    nightLight.setTemperature(3400);
    nightLight.flush();
    ASSERT_TRUE(nightLight.leftToPlasma());

    // Let in: the temperature Quilo shows is written at once.
    nightLight.setTakeOverSchedule(true);
    EXPECT_EQ(config().toStdString(), quilos.toStdString());
    EXPECT_FALSE(nightLight.leftToPlasma());
    EXPECT_TRUE(reloadAsked());

    // Let go: Plasma's schedule is back, and later temperatures leave it alone.
    reloadMarker.stop();
    nightLight.setTakeOverSchedule(false);
    EXPECT_EQ(config().toStdString(), schedule.toStdString());
    EXPECT_TRUE(nightLight.leftToPlasma());
    EXPECT_TRUE(reloadAsked());
    nightLight.setTemperature(2900);
    nightLight.flush();
    EXPECT_EQ(config().toStdString(), schedule.toStdString());

    // Taken over until the quit, which gives it back too.
    nightLight.setTakeOverSchedule(true);
    EXPECT_TRUE(config().contains("NightTemperature=2900\n"));
    nightLight.restore();
    EXPECT_EQ(config().toStdString(), schedule.toStdString());
    EXPECT_EQ(inCharge, (std::vector<bool>{true, false, true, false}));
}

TEST_F(KWinNightLightTest, AfterAQuiloThatDidNotQuitTheUsersOwnNightLightStillComesBack)
{
    const QByteArray theirs = neighbours + "[NightColor]\nActive=false\nNightTemperature=5000\n";
    writeConfig(theirs);
    {
        // Ends without restoring, as when the process is killed.
        KWinNightLight crashed(bus.connect(), path);
        crashed.setTemperature(2700);
        crashed.flush();
        ASSERT_TRUE(config().contains("Mode=Constant"));
    }
    KWinNightLight next(bus.connect(), path);
    next.setTemperature(4000);
    next.flush();
    next.restore();
    EXPECT_EQ(config().toStdString(), theirs.toStdString());
    EXPECT_FALSE(QFile::exists(next.savedPath()));

    // What was recorded no longer counts once the user has set Night Light themselves.
    {
        KWinNightLight crashed(bus.connect(), path);
        crashed.setTemperature(2700);
        crashed.flush();
    }
    const QByteArray changed = neighbours + "[NightColor]\nActive=false\nNightTemperature=3100\n";
    writeConfig(changed);
    KWinNightLight after(bus.connect(), path);
    after.setTemperature(4000);
    after.flush();
    after.restore();
    EXPECT_EQ(config().toStdString(), changed.toStdString());
}

TEST_F(KWinNightLightTest, NightLightChangedInPlasmasSettingsIsFollowedAtOnce)
{
    writeConfig(neighbours);
    KWinNightLight nightLight(bus.connect(), path);
    nightLight.setTemperature(3400);
    nightLight.flush();
    ASSERT_FALSE(nightLight.leftToPlasma());
    QDBusConnection plasmaSettings = bus.connect();
    auto change = [&](const QByteArray& nightColor, const QString& group) {
        writeConfig(neighbours + nightColor);
        KConfigText::announce(plasmaSettings, path, group,
                              {QStringLiteral("Active"), QStringLiteral("Mode")});
    };

    // Plasma's schedule switched on: left alone from then on.
    const QByteArray schedule = "[NightColor]\nActive=true\nMode=Location\n";
    change(schedule, QStringLiteral("NightColor"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return nightLight.leftToPlasma(); }, waitMs));
    EXPECT_EQ(config().toStdString(), (neighbours + schedule).toStdString());

    // Off again: Quilo's temperature is back, and the quit puts back the user's own choice.
    const QByteArray off = "[NightColor]\nActive=false\nMode=Location\n";
    change(off, QStringLiteral("NightColor"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !nightLight.leftToPlasma(); }, waitMs));
    EXPECT_EQ(
        config().toStdString(),
        (neighbours + "[NightColor]\nActive=true\nMode=Constant\nNightTemperature=3400\n").toStdString());
    nightLight.restore();
    EXPECT_EQ(config().toStdString(), (neighbours + off).toStdString());

    // Another group's change is not Night Light's business.
    nightLight.setTemperature(2900);
    nightLight.flush();
    change(schedule, QStringLiteral("Compositing"));
    QTest::qWait(100);
    EXPECT_FALSE(nightLight.leftToPlasma());
}

TEST_F(KWinNightLightTest, LockedSettingsAreNeverTakenOver)
{
    const QByteArray locked = neighbours + "[NightColor]\nActive[$i]=true\nMode=DarkLight\n";
    writeConfig(locked);
    KWinNightLight nightLight(bus.connect(), path);
    nightLight.setTakeOverSchedule(true);
    nightLight.setTemperature(3400);
    nightLight.flush();
    EXPECT_EQ(config(), locked);
    EXPECT_TRUE(nightLight.leftToPlasma());
}

TEST_F(KWinNightLightTest, AFadeIsOneWriteOfItsLastTemperatureBoundedToKWinsRange)
{
    KWinNightLight nightLight(bus.connect(), path);
    for (int kelvin = 6500; kelvin >= 500; kelvin -= 400)
        nightLight.setTemperature(kelvin);
    ASSERT_TRUE(reloadAsked());
    EXPECT_EQ(config().toStdString(), "[NightColor]\nActive=true\nMode=Constant\nNightTemperature=1000\n");
    nightLight.setTemperature(25000);
    nightLight.flush();
    EXPECT_TRUE(config().contains("NightTemperature=6500\n"));
}

TEST_F(KWinNightLightTest, QuittingPutsBackWhatWasThereUnlessTheUserChangedItMeanwhile)
{
    const QByteArray before = neighbours + "[NightColor]\nActive=false\nNightTemperature=5000\n";
    {
        writeConfig(before);
        KWinNightLight nightLight(bus.connect(), path);
        nightLight.setTemperature(2700);
        nightLight.flush();
        nightLight.restore();
        EXPECT_EQ(config().toStdString(), before.toStdString());
    }
    {
        writeConfig(before);
        KWinNightLight nightLight(bus.connect(), path);
        nightLight.setTemperature(2700);
        nightLight.flush();
        // The user switches Plasma's schedule on while Quilo runs.
        const QByteArray theirs =
            neighbours + "[NightColor]\nActive=true\nMode=DarkLight\nNightTemperature=2700\n";
        writeConfig(theirs);
        nightLight.restore();
        EXPECT_EQ(config(), theirs);
    }
}

} // namespace
} // namespace quilo

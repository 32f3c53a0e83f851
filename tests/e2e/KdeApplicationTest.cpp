// SPDX-License-Identifier: GPL-3.0-or-later
// The real quilo binary in a KDE Plasma session: a Wayland compositor (the test compositor, for
// the connection only), a fake PowerDevil with a laptop panel and a DDC monitor on the private
// session bus, Qt's offscreen platform for the windows.
#include "E2eFixture.h"
#include "Scenario.h"
#include "TestCompositorIn.h"
#include "platform/linux/FakeKWin.h"
#include "platform/linux/FakePowerDevil.h"

#include <QDBusMessage>
#include <QFile>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace quilo::test {
namespace {

const QString monitor = QStringLiteral("display0");
const QString panel = QStringLiteral("display1");

class KdeApplicationTest : public E2eFixture {
protected:
    void startDisplayServer() override
    {
        m_compositor = startTestCompositorIn(runtimeDirectory());
        ASSERT_TRUE(m_compositor->isRunning());
        m_compositor->addOutput({"eDP-1", 0, 0, 1920, 1080, 256});
    }
    std::map<std::string, std::string> displayEnvironment() const override
    {
        return {{"WAYLAND_DISPLAY", m_compositor->socketName()},
                {"XDG_SESSION_TYPE", "wayland"},
                {"XDG_CURRENT_DESKTOP", "KDE"},
                {"QUILO_SESSION", "kde"},
                {"QT_QPA_PLATFORM", "offscreen"}};
    }
    void stopDisplayServer() override { m_compositor.reset(); }

    void startPowerDevil()
    {
        m_powerDevil.emplace(bus().connect());
        m_powerDevil->add(monitor, {QStringLiteral("Dell U2720Q"), false, 100, 100});
        m_powerDevil->add(panel, {QStringLiteral("Built-in Screen"), true, 19200, 19200});
    }
    FakePowerDevil& powerDevil() { return *m_powerDevil; }

    bool levelsAre(int monitorLevel, int panelLevel)
    {
        return waitUntil([&] {
            return powerDevil().brightness(monitor) == monitorLevel &&
                   powerDevil().brightness(panel) == panelLevel;
        });
    }

private:
    std::unique_ptr<TestCompositor> m_compositor;
    std::optional<FakePowerDevil> m_powerDevil;
};

TEST_F(KdeApplicationTest, OneBrightnessDrivesEveryPlasmaDisplayAndPlasmasOwnChangesComeBack)
{
    startPowerDevil();
    writeSettings(preparedSettings);
    QuiloProcess& quilo = startQuilo();
    ASSERT_TRUE(waitForControlInterface(quilo));
    // 0.6 is a fifth of the way up Plasma's scale on both displays.
    ASSERT_TRUE(levelsAre(20, 3840)) << quilo.standardError();

    // Below the middle, both displays stay at Plasma's lowest level: there is no software dimming.
    ASSERT_EQ(setControlProperty(QStringLiteral("Brightness"), 0.3).toStdString(), "");
    EXPECT_TRUE(levelsAre(0, 0));
    ASSERT_EQ(setControlProperty(QStringLiteral("Brightness"), 1.0).toStdString(), "");
    EXPECT_TRUE(levelsAre(100, 19200));

    // The panel's keys in Plasma: Quilo's brightness follows, the monitor with it, and nothing
    // more is written to the panel.
    const std::size_t panelWrites = [&] {
        std::size_t n = 0;
        for (const auto& call : powerDevil().sets())
            n += call.path().endsWith(panel) ? 1 : 0;
        return n;
    }();
    powerDevil().changeElsewhere(panel, 9600);
    EXPECT_TRUE(waitUntil(
        [&] { return std::abs(controlProperty(QStringLiteral("Brightness")).toDouble() - 0.75) < 1e-3; }));
    EXPECT_TRUE(levelsAre(50, 9600));
    std::size_t panelWritesAfter = 0;
    for (const auto& call : powerDevil().sets())
        panelWritesAfter += call.path().endsWith(panel) ? 1 : 0;
    EXPECT_EQ(panelWritesAfter, panelWrites);

    const std::string said = quilo.standardError();
    EXPECT_NE(said.find("KWin gives programs no gamma tables"), std::string::npos) << said;
    EXPECT_EQ(said.find("XWayland"), std::string::npos) << said;
}

TEST_F(KdeApplicationTest, PlasmasNightLightScheduleIsTakenOverOnlyWhenTheUserLetsQuilo)
{
    const std::filesystem::path kwinrc = settingsPath().parent_path().parent_path() / "kwinrc";
    const std::string schedule = "[NightColor]\nActive=true\nMode=Location\n";
    auto read = [&] {
        std::ifstream in(kwinrc);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    for (const bool takeOver : {false, true}) {
        SCOPED_TRACE(takeOver ? "let in" : "left alone");
        std::ofstream(kwinrc) << schedule;
        writeSettings({"isFirstLaunch=false", "autoWarmthEnabled=false", "warmthLevel=0.5",
                       std::string("takeOverDesktopSchedule=") + (takeOver ? "true" : "false")});
        QuiloProcess& quilo = startQuilo(takeOver ? "quilo-taking-over" : "quilo");
        ASSERT_TRUE(waitForControlInterface(quilo));
        if (takeOver) {
            // Half warmth is 6500 - 1900 K.
            EXPECT_TRUE(waitUntil([&] {
                return read().find("Mode=Constant\nNightTemperature=4600\n") != std::string::npos;
            })) << read();
        } else {
            EXPECT_TRUE(waitUntil([&] {
                return quilo.standardError().find("Night Light schedule is on") != std::string::npos;
            })) << quilo.standardError();
            EXPECT_EQ(read(), schedule);
        }
        quilo.signal(SIGTERM);
        ASSERT_TRUE(waitUntil([&] { return !quilo.isRunning(); }));
        EXPECT_EQ(read(), schedule);
    }
}

TEST_F(KdeApplicationTest, EyeReliefIsKWinsMonochromeCorrection)
{
    FakeKWin kwin(bus().connect());
    const std::filesystem::path kwinrc = settingsPath().parent_path().parent_path() / "kwinrc";
    auto read = [&] {
        std::ifstream in(kwinrc);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    writeSettings(preparedSettings);
    QuiloProcess& quilo = startQuilo();
    ASSERT_TRUE(waitForControlInterface(quilo));

    ASSERT_EQ(setControlProperty(QStringLiteral("Grayscale"), true).toStdString(), "");
    EXPECT_TRUE(waitUntil([&] { return kwin.effectLoaded(); })) << quilo.standardError();
    EXPECT_NE(read().find("[Effect-colorblindnesscorrection]\nMode=3\nIntensity=1\n"), std::string::npos)
        << read();

    ASSERT_EQ(setControlProperty(QStringLiteral("Grayscale"), false).toStdString(), "");
    EXPECT_TRUE(waitUntil([&] { return !kwin.effectLoaded(); }));
    EXPECT_EQ(read().find("Mode=3"), std::string::npos) << read();
    const std::vector<QString> expected{"loadEffect", "reconfigureEffect", "unloadEffect"};
    EXPECT_EQ(kwin.effectChanges(), expected);
}

TEST_F(KdeApplicationTest, KWinsScriptTellsTheActiveWindowAndOnlyKWinIsHeard)
{
    FakeKWin kwin(bus().connect());
    writeSettings({"isFirstLaunch=false", "breakTimerEnabled=true", "breakIntervalMinutes=20",
                   "suspendDuringMeetings=true"});
    QuiloProcess& quilo = startQuilo();
    ASSERT_TRUE(waitForControlInterface(quilo));

    // Loaded under Quilo's name from the installed script file, then run.
    ASSERT_TRUE(waitUntil([&] { return !kwin.service().calls(QStringLiteral("run")).empty(); }))
        << quilo.standardError();
    const auto loads = kwin.service().calls(QStringLiteral("loadScript"));
    ASSERT_EQ(loads.size(), 1u);
    const QVariantList loadArguments = loads.front().arguments();
    ASSERT_EQ(loadArguments.size(), 2);
    EXPECT_EQ(loadArguments[1].toString(), QStringLiteral("quilo-activation"));
    QFile script(loadArguments[0].toString());
    ASSERT_TRUE(script.open(QIODevice::ReadOnly)) << loadArguments[0].toString().toStdString();
    EXPECT_TRUE(script.readAll().contains("workspace.windowActivated.connect"));
    EXPECT_EQ(kwin.service().calls(QStringLiteral("run")).front().path(),
              QStringLiteral("/Scripting/Script4"));

    // Zoom comes to the front: the countdown waits for the meeting.
    ASSERT_EQ(kwin.reportWindow({QStringLiteral("zoom"), QStringLiteral("zoom")}).toStdString(), "");
    EXPECT_TRUE(waitUntil([&] {
        return controlProperty(QStringLiteral("BreakPauseReason")).toString() == u"meeting";
    })) << quilo.standardError();

    // Anyone but KWin is refused, and so is whatever KWin's script never sends.
    QDBusConnection stranger = bus().connect();
    EXPECT_EQ(
        kwin.reportWindow({QStringLiteral("konsole"), QStringLiteral("konsole")}, stranger).toStdString(),
        "org.freedesktop.DBus.Error.AccessDenied");
    struct Malformed {
        const char* name;
        QVariantList arguments;
    };
    const Malformed malformed[] = {
        {"no arguments", {}},
        {"one string", {QStringLiteral("konsole")}},
        {"numbers", {1, 2}},
        {"three strings", {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}},
        {"an overlong class", {QString(257, u'k'), QStringLiteral("konsole")}},
        {"a list", {QStringList{QStringLiteral("konsole")}, QStringLiteral("konsole")}},
    };
    for (const Malformed& m : malformed)
        EXPECT_EQ(kwin.reportWindow(m.arguments).toStdString(), "org.freedesktop.DBus.Error.InvalidArgs")
            << m.name;
    EXPECT_EQ(controlProperty(QStringLiteral("BreakPauseReason")).toString(), QStringLiteral("meeting"));

    // Konsole from KWin: the meeting is over.
    ASSERT_EQ(kwin.reportWindow({QStringLiteral("org.kde.konsole"), QStringLiteral("konsole")}).toStdString(),
              "");
    EXPECT_TRUE(waitUntil([&] {
        return controlProperty(QStringLiteral("BreakState")).toString() == u"counting";
    })) << quilo.standardError();

    // Quitting takes the script out of KWin.
    quilo.signal(SIGTERM);
    EXPECT_TRUE(waitUntil([&] { return !quilo.isRunning(); }));
    EXPECT_TRUE(waitUntil([&] { return kwin.service().calls(QStringLiteral("unloadScript")).size() == 2; }));
}

} // namespace
} // namespace quilo::test

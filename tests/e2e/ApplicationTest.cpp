// SPDX-License-Identifier: GPL-3.0-or-later
// The real quilo binary on a private Xorg (dummy driver, two outputs, openbox) with a private
// session bus, driven as a person or a script would: through its settings file, its control
// interface, its tray item and signals, with the gamma ramps read back from the server.
#include "E2eFixture.h"
#include "ManagedWindows.h"
#include "PropertiesChangedRecorder.h"
#include "Scenario.h"

#include <QDBusConnectionInterface>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <sstream>

namespace quilo::test {
namespace {


std::string describe(const std::vector<ManagedWindow>& windows)
{
    std::ostringstream text;
    for (const auto& w : windows)
        text << "  0x" << std::hex << w.id << std::dec << " pid " << w.pid << " \"" << w.title << "\" "
             << w.width << "x" << w.height << (w.mapped ? " mapped" : " unmapped") << "\n";
    return windows.empty() ? std::string("  (none)\n") : text.str();
}

// The popover: quilo's window titled "Quilo".
std::vector<ManagedWindow> popovers(const std::string& display, pid_t pid)
{
    auto windows = ManagedWindows::mappedOf(display, pid);
    std::erase_if(windows, [](const ManagedWindow& w) { return w.title != "Quilo"; });
    return windows;
}

class ApplicationTest : public E2eFixture {};

TEST_F(ApplicationTest, PreparedSettingsAreOnBothOutputsAfterStart)
{
    const auto before = currentRamps();
    writeSettings(preparedSettings);
    ASSERT_TRUE(startTrayHost().ownsName());
    auto& quilo = startQuilo();
    ASSERT_TRUE(waitForControlInterface(quilo));

    EXPECT_TRUE(waitForRamps(expectedOnOutputs(preparedBrightness, preparedWarmth, before), 1, quilo));
}

TEST_F(ApplicationTest, BrightnessWrittenOverTheBusDimsBothOutputsAndIsSaved)
{
    const auto before = currentRamps();
    writeSettings(preparedSettings);
    ASSERT_TRUE(startTrayHost().ownsName());
    auto& quilo = startQuilo();
    ASSERT_TRUE(waitForControlInterface(quilo));
    // Launch has finished once the prepared state is on screen.
    ASSERT_TRUE(waitForRamps(expectedOnOutputs(preparedBrightness, preparedWarmth, before), 1, quilo));
    PropertiesChangedRecorder recorder(client(), QStringLiteral("app.quilo.Quilo"),
                                       QStringLiteral("/app/quilo/Quilo"));
    ASSERT_TRUE(recorder.isConnected());

    ASSERT_EQ(setControlProperty(QStringLiteral("Brightness"), 0.3).toStdString(), "");

    EXPECT_NEAR(controlProperty(QStringLiteral("Brightness")).toDouble(), 0.3, 1e-9);
    EXPECT_TRUE(waitForRamps(expectedOnOutputs(0.3, preparedWarmth, before), 1, quilo));
    EXPECT_TRUE(waitUntil([&] {
        return recorder.announced(QStringLiteral("Brightness"),
                                  [](const QVariant& v) { return std::abs(v.toDouble() - 0.3) < 1e-9; });
    })) << "no PropertiesChanged announced Brightness 0.3 ("
        << recorder.changes().size() << " signals seen)";

    ASSERT_EQ(callControl(QStringLiteral("Quit")).toStdString(), "");
    const auto status = quilo.waitForExit(exitDeadline);
    EXPECT_TRUE(exitedWith(status, 0)) << quilo.describeStatus() << "\n" << quilo.standardError();
    const QVariant saved = settingOnDisk(QStringLiteral("unifiedBrightness"));
    ASSERT_TRUE(saved.isValid()) << "no unifiedBrightness in " << settingsPath();
    EXPECT_NEAR(saved.toDouble(), 0.3, 1e-9) << saved.toString().toStdString();
}

TEST_F(ApplicationTest, ActivatingTheTrayItemTogglesThePopover)
{
    writeSettings(preparedSettings);
    auto& trayHost = startTrayHost();
    ASSERT_TRUE(trayHost.ownsName());
    auto& quilo = startQuilo();
    ASSERT_TRUE(waitForControlInterface(quilo));
    ASSERT_TRUE(waitUntil([&] { return !trayHost.items().empty() || !quilo.isRunning(); }));
    ASSERT_FALSE(trayHost.items().empty())
        << "quilo registered no tray item (" << quilo.describeStatus() << "); its standard error:\n"
        << quilo.standardError();
    // With a tray nothing opens by itself.
    ASSERT_TRUE(popovers(displayName(), quilo.pid()).empty())
        << describe(ManagedWindows::list(displayName()));

    // The panel's left click on the item.
    ASSERT_EQ(FakeStatusNotifierWatcher::activate(client(), trayHost.items().front(), 10, 10).toStdString(),
              "");

    ASSERT_TRUE(waitUntil([&] { return !popovers(displayName(), quilo.pid()).empty(); }))
        << "no popover window appeared; windows:\n"
        << describe(ManagedWindows::list(displayName())) << "quilo's standard error:\n"
        << quilo.standardError();
    const auto shown = popovers(displayName(), quilo.pid());
    ASSERT_EQ(shown.size(), 1u) << describe(shown);
    EXPECT_EQ(shown.front().width, 300) << describe(shown);
    EXPECT_GT(shown.front().height, 0);

    // A second click closes it again.
    ASSERT_EQ(FakeStatusNotifierWatcher::activate(client(), trayHost.items().front(), 10, 10).toStdString(),
              "");
    EXPECT_TRUE(waitUntil([&] { return popovers(displayName(), quilo.pid()).empty(); }))
        << "the popover stayed open; windows:\n"
        << describe(ManagedWindows::list(displayName()));
}

// A panel that starts after Quilo (a login race) still gets the item.
TEST_F(ApplicationTest, APanelThatStartsLaterGetsTheTrayItem)
{
    writeSettings(preparedSettings);
    auto& quilo = startQuilo();
    ASSERT_TRUE(waitForControlInterface(quilo));
    // Without a tray the popover opens as a window at once.
    ASSERT_TRUE(waitUntil([&] { return !popovers(displayName(), quilo.pid()).empty(); }))
        << describe(ManagedWindows::list(displayName())) << quilo.standardError();
    EXPECT_NE(quilo.standardError().find("no system tray"), std::string::npos) << quilo.standardError();

    auto& trayHost = startTrayHost();
    ASSERT_TRUE(trayHost.ownsName());
    EXPECT_TRUE(waitUntil([&] { return !trayHost.items().empty() || !quilo.isRunning(); }))
        << "quilo registered no item with the late watcher; its standard error:\n"
        << quilo.standardError();
    EXPECT_TRUE(quilo.isRunning());
}

TEST_F(ApplicationTest, SecondStartHandsOverToTheRunningOne)
{
    writeSettings(preparedSettings);
    auto& trayHost = startTrayHost();
    ASSERT_TRUE(trayHost.ownsName());
    auto& first = startQuilo("first");
    ASSERT_TRUE(waitForControlInterface(first));
    ASSERT_TRUE(waitUntil([&] { return !trayHost.items().empty() || !first.isRunning(); }))
        << first.standardError();
    ASSERT_TRUE(popovers(displayName(), first.pid()).empty())
        << describe(ManagedWindows::list(displayName()));

    auto& second = startQuilo("second");
    // The fake watcher must keep answering while the second one starts, so wait with events.
    ASSERT_TRUE(waitUntil([&] { return !second.isRunning(); }, exitDeadline))
        << "the second quilo is still running; its standard error:\n"
        << second.standardError();
    EXPECT_TRUE(exitedWith(second.status(), 0)) << second.describeStatus() << "\n" << second.standardError();

    EXPECT_TRUE(waitUntil([&] { return !popovers(displayName(), first.pid()).empty(); }))
        << "the running quilo opened no popover; windows:\n"
        << describe(ManagedWindows::list(displayName())) << "its standard error:\n"
        << first.standardError();
    EXPECT_TRUE(first.isRunning()) << first.describeStatus();
    // One icon in the tray: the second start never made its own.
    EXPECT_EQ(trayHost.items().size(), 1u);
}

// Every way of asking quilo to stop from outside is a normal termination: the screens get
// their calibration back and the exit status is 0.
class TerminationTest : public E2eFixture, public ::testing::WithParamInterface<int> {};

TEST_P(TerminationTest, SignalRestoresTheCalibrationOnBothOutputs)
{
    // A calibrated pair of monitors: a gamma curve on one, a colour balance on the other, so a
    // restore that merely installs a linear ramp would be seen.
    auto calibration = currentRamps();
    ASSERT_EQ(calibration.size(), 2u);
    for (std::size_t i = 0; i < calibration[0].size(); ++i) {
        const double x = double(i) / double(calibration[0].size() - 1);
        const auto v = static_cast<std::uint16_t>(std::lround(std::pow(x, 1.0 / 1.2) * 65535.0));
        calibration[0].red[i] = calibration[0].green[i] = calibration[0].blue[i] = v;
    }
    for (std::size_t i = 0; i < calibration[1].size(); ++i) {
        const double x = double(i) / double(calibration[1].size() - 1) * 65535.0;
        calibration[1].red[i] = static_cast<std::uint16_t>(std::lround(x));
        calibration[1].green[i] = static_cast<std::uint16_t>(std::lround(x * 0.92));
        calibration[1].blue[i] = static_cast<std::uint16_t>(std::lround(x * 0.85));
    }
    setRamps(calibration);
    const auto seenBefore = currentRamps();
    ASSERT_TRUE(rampsMatch(seenBefore[0], calibration[0], 0));

    writeSettings(preparedSettings);
    ASSERT_TRUE(startTrayHost().ownsName());
    auto& quilo = startQuilo();
    ASSERT_TRUE(waitForControlInterface(quilo));
    ASSERT_TRUE(waitForRamps(expectedOnOutputs(preparedBrightness, preparedWarmth, seenBefore), 1, quilo));

    quilo.signal(GetParam());
    ASSERT_TRUE(waitUntil([&] { return !quilo.isRunning(); }, exitDeadline)) << "quilo ignored the signal";
    EXPECT_TRUE(exitedWith(quilo.status(), 0)) << quilo.describeStatus() << "\n" << quilo.standardError();
    const auto after = currentRamps();
    for (std::size_t i = 0; i < testOutputs.size(); ++i)
        EXPECT_TRUE(rampsMatch(after[i], seenBefore[i], 0)) << testOutputs[i];
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminationTest, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                             switch (info.param) {
                             case SIGTERM:
                                 return std::string("SIGTERM");
                             case SIGINT:
                                 return std::string("SIGINT");
                             default:
                                 return std::string("SIGHUP");
                             }
                         });

// Without a usable X display quilo cannot dim anything: it says what is missing in one line on
// standard error and exits with status 1 (no Xorg or bus needed for that).
struct MissingDisplayCase {
    const char* name;
    std::map<std::string, std::string> extraEnvironment;
    const char* named; // what the message must name
};

void PrintTo(const MissingDisplayCase& c, std::ostream* out)
{
    *out << c.name;
}

// A display number no server listens on.
std::string unservedDisplay()
{
    for (int n = 4000; n < 5000; ++n) {
        if (::access(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), F_OK) != 0)
            return ":" + std::to_string(n);
    }
    return ":4999";
}

class MissingDisplayTest : public ::testing::TestWithParam<MissingDisplayCase> {};

TEST_P(MissingDisplayTest, ExitsWithOneLineNamingWhatIsMissing)
{
    TempDir home;
    std::map<std::string, std::string> env{
        {"HOME", home.path().string()},
        {"XDG_CONFIG_HOME", (home.path() / "config").string()},
        {"XDG_RUNTIME_DIR", home.path().string()},
        {"LANG", "C.UTF-8"},
    };
    if (const char* path = std::getenv("PATH"))
        env["PATH"] = path;
    for (const auto& [key, value] : GetParam().extraEnvironment)
        env[key] = value == "<unserved>" ? unservedDisplay() : value;
    std::string named = GetParam().named;
    if (named == "<unserved>")
        named = env["DISPLAY"];

    QuiloProcess quilo(QUILO_EXECUTABLE, env, home.path(), "quilo");
    ASSERT_TRUE(quilo.started());
    ASSERT_TRUE(quilo.waitForExit(exitDeadline)) << "quilo kept running";

    EXPECT_TRUE(exitedWith(quilo.status(), 1)) << quilo.describeStatus();
    const std::string message = quilo.standardError();
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    EXPECT_TRUE(message.ends_with("\n")) << message;
    EXPECT_NE(message.find(named), std::string::npos)
        << "the message does not name " << named << ": " << message;
    EXPECT_EQ(quilo.standardOutput(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, MissingDisplayTest,
    ::testing::Values(MissingDisplayCase{"NoGraphicalSession", {}, "DISPLAY"},
                      MissingDisplayCase{
                          "WaylandWithoutXWayland", {{"WAYLAND_DISPLAY", "wayland-0"}}, "DISPLAY"},
                      MissingDisplayCase{"DisplayNobodyServes", {{"DISPLAY", "<unserved>"}}, "<unserved>"}),
    [](const ::testing::TestParamInfo<MissingDisplayCase>& info) { return std::string(info.param.name); });

// The command line is read before any display, bus or settings file is touched.
TEST(CommandLineTest, HelpAndBadOptionsAnswerWithoutASession)
{
    TempDir home;
    const std::map<std::string, std::string> env{{"HOME", home.path().string()}, {"LANG", "C.UTF-8"}};
    {
        QuiloProcess quilo(QUILO_EXECUTABLE, env, home.path(), "help", {"--help"});
        ASSERT_TRUE(quilo.waitForExit(exitDeadline)) << "quilo kept running";
        EXPECT_TRUE(exitedWith(quilo.status(), 0)) << quilo.describeStatus();
        for (const char* kind : {"x11", "wlroots", "gnome", "kde", "QUILO_SESSION"})
            EXPECT_NE(quilo.standardOutput().find(kind), std::string::npos) << kind;
        EXPECT_EQ(quilo.standardError(), "");
    }
    {
        QuiloProcess quilo(QUILO_EXECUTABLE, env, home.path(), "bad", {"--session", "weston"});
        ASSERT_TRUE(quilo.waitForExit(exitDeadline)) << "quilo kept running";
        EXPECT_TRUE(exitedWith(quilo.status(), 2)) << quilo.describeStatus();
        EXPECT_NE(quilo.standardError().find("\"weston\""), std::string::npos) << quilo.standardError();
    }
    EXPECT_FALSE(std::filesystem::exists(home.path() / ".config")) << "no settings were written";
}

} // namespace
} // namespace quilo::test

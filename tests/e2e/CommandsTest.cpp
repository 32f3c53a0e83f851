// SPDX-License-Identifier: GPL-3.0-or-later
// `quilo COMMAND` as a script or key binding runs it: against the real quilo on a private Xorg
// and session bus, with no display of its own (the command is a bus client only). Every command
// changes what the control interface reports; bad values and a missing instance give their exit
// statuses and change nothing.
#include "E2eFixture.h"
#include "ManagedWindows.h"

#include <QDBusConnectionInterface>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <sys/wait.h>

#include <cmath>
#include <fstream>

namespace quilo::test {
namespace {

const std::vector<std::string> preparedSettings{
    "unifiedBrightness=0.6",  "autoWarmthEnabled=false", "warmthLevel=0.25",
    "grayscaleEnabled=false", "breakTimerEnabled=true",  "isFirstLaunch=false",
};

class CommandsTest : public E2eFixture {
protected:
    // The command's environment: the session bus and home, and no display.
    std::map<std::string, std::string> commandEnvironment() const
    {
        auto env = environment();
        env.erase("DISPLAY");
        return env;
    }
    CommandRun run(const std::vector<std::string>& arguments)
    {
        return runQuilo(arguments, commandEnvironment());
    }

    QuiloProcess& startPrepared(std::vector<std::string> extraSettings = {})
    {
        std::vector<std::string> lines = preparedSettings;
        lines.insert(lines.end(), extraSettings.begin(), extraSettings.end());
        writeSettings(lines);
        EXPECT_TRUE(startTrayHost().ownsName());
        auto& quilo = startQuilo();
        EXPECT_TRUE(waitForControlInterface(quilo));
        return quilo;
    }

    static std::string describe(const std::vector<std::string>& arguments, const CommandRun& run)
    {
        std::string text = "quilo";
        for (const auto& a : arguments)
            text += " " + a;
        return text + " -> " + (run.exitCode ? std::to_string(*run.exitCode) : std::string("no exit")) +
               "\nstdout: " + run.out + "\nstderr: " + run.err;
    }

    // Waits until the control interface reports `expected` for `property`.
    ::testing::AssertionResult reports(const char* property, const QVariant& expected)
    {
        QVariant last;
        const bool seen = waitUntil(
            [&] {
                last = controlProperty(QString::fromLatin1(property));
                if (expected.typeId() == QMetaType::Double)
                    return std::abs(last.toDouble() - expected.toDouble()) < 1e-9;
                return last == expected;
            },
            10);
        if (seen)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << property << " is " << last.toString().toStdString()
                                             << ", not " << expected.toString().toStdString();
    }
};

TEST_F(CommandsTest, EveryCommandChangesWhatTheInstanceReports)
{
    startPrepared();
    struct Step {
        std::vector<std::string> arguments;
        const char* property; // null: the step only shows
        QVariant expected;
        std::string shows; // the whole standard output
    };
    const std::vector<Step> steps{
        {{"brightness"}, nullptr, {}, "60%\n"},
        {{"brightness", "30%"}, "Brightness", 0.3, ""},
        {{"brightness", "+6%"}, "Brightness", 0.36, ""},
        {{"brightness", "-6%"}, "Brightness", 0.3, ""},
        {{"brightness", "0.5"}, "Brightness", 0.5, ""},
        {{"brightness", "+80%"}, "Brightness", 1.0, ""},
        {{"warmth"}, nullptr, {}, "25% manual\n"},
        {{"warmth", "auto"}, "AutoWarmth", true, ""},
        {{"warmth", "0.5"}, "WarmthLevel", 0.5, ""},
        {{"warmth"}, "AutoWarmth", false, "50% manual\n"},
        {{"eye-relief", "on"}, "Grayscale", true, ""},
        {{"eye-relief"}, nullptr, {}, "on\n"},
        {{"eye-relief", "toggle"}, "Grayscale", false, ""},
        {{"eye-relief", "toggle"}, "Grayscale", true, ""},
        {{"eye-relief", "off"}, "Grayscale", false, ""},
        {{"break", "off"}, "BreakTimerEnabled", false, ""},
        {{"break", "toggle"}, "BreakTimerEnabled", true, ""},
        {{"status"}, nullptr, {}, "brightness 100%\nwarmth 50% manual\neye-relief off\nbreaks on\n"},
    };
    for (const Step& step : steps) {
        const CommandRun result = run(step.arguments);
        ASSERT_EQ(result.exitCode, 0) << describe(step.arguments, result);
        EXPECT_EQ(result.err, "") << describe(step.arguments, result);
        if (step.arguments[0] == "status") {
            EXPECT_EQ(result.out.rfind(step.shows, 0), 0u) << describe(step.arguments, result);
        } else {
            EXPECT_EQ(result.out, step.shows) << describe(step.arguments, result);
        }
        if (step.property) {
            EXPECT_TRUE(reports(step.property, step.expected)) << describe(step.arguments, result);
        }
    }
    // The break line of the status: the countdown and its seconds.
    const CommandRun breakStatus = run({"break", "status"});
    ASSERT_EQ(breakStatus.exitCode, 0) << describe({"break", "status"}, breakStatus);
    EXPECT_EQ(breakStatus.out.rfind("counting ", 0), 0u) << breakStatus.out;
}

TEST_F(CommandsTest, AnIdleUserShowsAsPausedAwayUntilTheFirstInput)
{
    // The shortest threshold; the server's idle alarm, not a poll, tells Quilo.
    auto& quilo = startPrepared({"awayAfterSeconds=10"});
    CommandRun status;
    EXPECT_TRUE(waitUntil(
        [&] {
            status = run({"break", "status"});
            return status.out == "paused away\n";
        },
        40))
        << describe({"break", "status"}, status) << "\nquilo's standard error:\n"
        << quilo.standardError();
    EXPECT_TRUE(reports("BreakState", QStringLiteral("paused")));
    EXPECT_TRUE(reports("BreakPauseReason", QStringLiteral("away")));

    Display* display = XOpenDisplay(displayName().c_str());
    ASSERT_NE(display, nullptr);
    const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
    XTestFakeKeyEvent(display, shift, True, CurrentTime);
    XTestFakeKeyEvent(display, shift, False, CurrentTime);
    XSync(display, False);
    XCloseDisplay(display);
    EXPECT_TRUE(reports("BreakState", QStringLiteral("counting")));
    EXPECT_TRUE(reports("BreakPauseReason", QString()));
    EXPECT_EQ(run({"break", "status"}).out.rfind("counting ", 0), 0u);
}

// Whether the process has this library mapped.
bool maps(pid_t pid, const std::string& library)
{
    std::ifstream mapsFile("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    while (std::getline(mapsFile, line)) {
        if (line.find(library) != std::string::npos)
            return true;
    }
    return false;
}

TEST_F(CommandsTest, PopoverAndPreferencesOpenTheirWindowsAndQuitEndsQuilo)
{
    auto& quilo = startPrepared();
    // The windows and Qt Quick come with the first of them.
    EXPECT_FALSE(maps(quilo.pid(), "libQt6Quick.so")) << "Qt Quick loaded while only the tray icon shows";
    for (const auto& [command, title] : std::vector<std::pair<std::string, std::string>>{
             {"popover", "Quilo"}, {"preferences", "Quilo Settings"}}) {
        const CommandRun result = run({command});
        ASSERT_EQ(result.exitCode, 0) << describe({command}, result);
        const auto shown = [&] {
            std::string titles;
            for (const auto& window : ManagedWindows::mappedOf(displayName(), quilo.pid()))
                titles += "\"" + window.title + "\" ";
            return titles;
        };
        // Qt adds the application's name to a window's title ("Quilo Settings — Quilo").
        EXPECT_TRUE(waitUntil([&] { return shown().find("\"" + title) != std::string::npos; }))
            << "no window \"" << title << "\" after quilo " << command << "; shown: " << shown() << "\n"
            << quilo.standardError();
    }
    EXPECT_TRUE(maps(quilo.pid(), "quilo-views.so"));

    const CommandRun result = run({"quit"});
    ASSERT_EQ(result.exitCode, 0) << describe({"quit"}, result);
    const auto status = quilo.waitForExit(30);
    ASSERT_TRUE(status.has_value()) << "quilo still runs after quilo quit";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << quilo.describeStatus();
}

TEST_F(CommandsTest, BadValuesAreRefusedWithStatusTwoAndChangeNothing)
{
    startPrepared();
    for (const auto& arguments : std::vector<std::vector<std::string>>{{"brightness", "150%"},
                                                                       {"brightness", "bright"},
                                                                       {"brightness", "nan"},
                                                                       {"brightness", "-inf"},
                                                                       {"warmth", "2"},
                                                                       {"eye-relief", "maybe"},
                                                                       {"break", "later"},
                                                                       {"frobnicate"},
                                                                       {"quit", "now"}}) {
        const CommandRun result = run(arguments);
        EXPECT_EQ(result.exitCode, 2) << describe(arguments, result);
        EXPECT_EQ(result.out, "") << describe(arguments, result);
        EXPECT_NE(result.err.find("quilo: "), std::string::npos) << describe(arguments, result);
    }
    EXPECT_TRUE(reports("Brightness", 0.6));
    EXPECT_TRUE(reports("WarmthLevel", 0.25));
    EXPECT_TRUE(reports("Grayscale", false));
    EXPECT_TRUE(reports("BreakTimerEnabled", true));
}

TEST_F(CommandsTest, WithoutARunningQuiloEveryCommandSaysSoWithStatusThree)
{
    for (const auto& arguments : std::vector<std::vector<std::string>>{{"status"},
                                                                       {"brightness", "30%"},
                                                                       {"brightness", "+6%"},
                                                                       {"eye-relief", "toggle"},
                                                                       {"break", "skip"},
                                                                       {"quit"}}) {
        const CommandRun result = run(arguments);
        EXPECT_EQ(result.exitCode, 3) << describe(arguments, result);
        EXPECT_EQ(result.err, "quilo: Quilo is not running (start it with: quilo)\n")
            << describe(arguments, result);
    }
    // Nor did a command start one.
    EXPECT_FALSE(client().interface()->isServiceRegistered(QStringLiteral("app.quilo.Quilo")).value());

    auto noBus = commandEnvironment();
    noBus["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=/nonexistent/bus";
    const CommandRun result = runQuilo({"brightness", "30%"}, noBus);
    EXPECT_EQ(result.exitCode, 3) << describe({"brightness", "30%"}, result);
    EXPECT_NE(result.err.find("no session bus"), std::string::npos) << result.err;
}

} // namespace
} // namespace quilo::test

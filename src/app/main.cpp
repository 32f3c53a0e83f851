// SPDX-License-Identifier: GPL-3.0-or-later
// Quilo's entry point: reads the command line, chooses the session kind and has its backends
// assembled (app/session), installs the platform, builds the services and the application
// delegate, and runs the main loop. The termination sequence runs once when the loop ends,
// however it was asked to end (the Quit button, a signal, the session ending, the display
// server going away).
#include "app/CommandLine.h"
#include "app/ControlInterface.h"
#include "app/DisabledUpdater.h"
#include "app/ProductInfo.h"
#include "app/QtRunLoop.h"
#include "app/TerminationSignals.h"
#include "app/logic/AppDelegate.h"
#include "app/session/Session.h"
#include "app/session/SessionDetection.h"
#include "breaks/BreakTimer.h"
#include "core/SettingsManager.h"
#include "platform/linux/FreedesktopNotifications.h"
#include "platform/linux/GeoClueLocationManager.h"
#include "platform/linux/QtHttpClient.h"
#include "platform/linux/SettingsFile.h"
#include "platform/linux/SysfsBacklight.h"
#include "platform/linux/XdgAutostart.h"
#include "ui/QtApplicationShell.h"
#include "ui/QtScreens.h"
#include "ui/UiHost.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace quilo;

namespace {

QString breakStateName(const BreakState& state)
{
    switch (state.tag()) {
    case BreakState::Tag::counting:
        return QStringLiteral("counting");
    case BreakState::Tag::active:
        return QStringLiteral("active");
    case BreakState::Tag::paused:
        return QStringLiteral("paused");
    case BreakState::Tag::snoozed:
        return QStringLiteral("snoozed");
    case BreakState::Tag::idle:
        break;
    }
    return QStringLiteral("idle");
}

} // namespace

int main(int argc, char** argv)
{
    const CommandLine commandLine = parseCommandLine({argv + 1, static_cast<std::size_t>(argc - 1)});
    if (!commandLine.error.empty()) {
        std::fprintf(stderr, "%s\n", commandLine.error.c_str());
        return 2;
    }
    if (commandLine.help) {
        std::fputs(helpText(&hasBackends).c_str(), stdout);
        return 0;
    }
    if (!commandLine.words.empty()) {
        std::fprintf(stderr, "quilo: unknown command \"%s\" (see quilo --help)\n",
                     commandLine.words.front().c_str());
        return 2;
    }

    const SessionChoice session = detectSession(commandLine.session);
    if (!session.message.empty())
        std::fprintf(stderr, "%s\n", session.message.c_str());
    if (!session.kind)
        return 1;
    if (const std::string unreachable = checkReachable(*session.kind); !unreachable.empty()) {
        std::fprintf(stderr, "%s\n", unreachable.c_str());
        return 1;
    }
    // The windows go where the backends are: on XWayland, Qt would otherwise pick Wayland.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", qtPlatformFor(*session.kind));

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quilo"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quilo"));
    QApplication::setDesktopFileName(QStringLiteral("app.quilo.Quilo"));
    // The tray item is the only permanent surface: closing a window never ends the program.
    QApplication::setQuitOnLastWindowClosed(false);

    // One instance per session: a second start hands over to the running one and leaves.
    QDBusConnection sessionBus = QDBusConnection::sessionBus();
    const QString serviceName = QString::fromLatin1(product::controlServiceName);
    if (sessionBus.isConnected() && sessionBus.interface()->isServiceRegistered(serviceName).value()) {
        if (handOverToRunningInstance(sessionBus))
            return 0;
    }

    QtRunLoop loop;
    RunLoop::setMain(&loop);

    auto storage = std::make_shared<SettingsFile>(SettingsFile::defaultPath(), loop);
    DefaultsDomain userDefaults(storage);
    DefaultsDomain::setStandard(&userDefaults);
    // Qt's X11 plugin ends the process with exit() when the X server goes away, past our loop
    // and its termination sequence; the last second of setting changes must still reach disk.
    static DefaultsDomain* flushAtExit = &userDefaults;
    std::atexit([] {
        if (flushAtExit)
            flushAtExit->synchronize();
    });

    std::string whyNot;
    const std::unique_ptr<Session> backends = makeSession(*session.kind, loop, whyNot);
    if (!backends) {
        std::fprintf(stderr, "%s\n", whyNot.c_str());
        return 1;
    }
    DisplayServer& displayServer = backends->displayServer();
    SysfsBacklight backlight([&displayServer](DisplayId id) { return displayServer.isBuiltIn(id); });
    FreedesktopNotifications notifications;
    GeoClueLocationManager location;
    XdgAutostart loginItems;
    DisabledUpdater updater;
    QtHttpClient http;
    UiHost ui;
    QtApplicationShell shell(ui);
    QtScreens screens(ui);

    Platform platform{displayServer,
                      backlight,
                      backends->colorFilter(),
                      backends->keyTap(),
                      backends->workspace(),
                      notifications,
                      location,
                      loginItems,
                      updater,
                      http,
                      screens,
                      shell};
    Platform::setCurrent(&platform);

    AppServices services = AppServices::shared();
    BreakTimer& breakTimer = services.breakTimer;
    ui.setInputs(services.settingsManager, breakTimer.state, updater);
    AppDelegate delegate(services, platform);

    ControlActions actions;
    actions.openPopover = [&delegate] { delegate.showPopover(); };
    actions.openPreferences = [&shell] { shell.showPreferences(); };
    actions.skipBreak = [&breakTimer] { breakTimer.skipBreak(); };
    actions.snoozeBreak = [&breakTimer] { breakTimer.snooze(5); };
    actions.quit = [] { QCoreApplication::quit(); };
    actions.breakState = [&breakTimer] { return breakStateName(breakTimer.state.get()); };
    actions.secondsRemaining = [&breakTimer] { return breakTimer.state.get().timeRemaining().value_or(0.0); };
    ControlInterface control(services.settingsManager, actions);
    if (sessionBus.isConnected() && !control.registerOn(sessionBus)) {
        // Another instance claimed the name between our check and now.
        if (handOverToRunningInstance(sessionBus))
            return 0;
    }
    Subscription breakStateAnnouncements =
        breakTimer.state.changes([&control](const BreakState&) { control.breakStateChanged(); });

    TerminationSignals signalHandler([](int) { QCoreApplication::quit(); });
    Subscription serverLoss = backends->onConnectionLost([](const std::string& line) {
        std::fprintf(stderr, "%s\n", line.c_str());
        QCoreApplication::quit();
    });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app, [](QSessionManager&) {
        // The session is ending: settings are flushed by the termination sequence.
    });

    loop.post([&delegate] { delegate.applicationDidFinishLaunching(); });
    const int status = QApplication::exec();

    delegate.applicationWillTerminate();
    backends->shutdown();
    flushAtExit = nullptr; // flushed by the termination sequence; the domain dies with main
    return status;
}

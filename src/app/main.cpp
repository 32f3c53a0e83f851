// SPDX-License-Identifier: GPL-3.0-or-later
// Quilo's entry point: picks the backends for this session, installs the platform, builds the
// services and the application delegate, and runs the main loop. The termination sequence runs
// once when the loop ends, however it was asked to end (the Quit button, a signal, the session
// ending, the X server going away).
#include "app/ControlInterface.h"
#include "app/DisabledUpdater.h"
#include "app/ProductInfo.h"
#include "app/QtRunLoop.h"
#include "app/TerminationSignals.h"
#include "app/logic/AppDelegate.h"
#include "breaks/BreakTimer.h"
#include "core/SettingsManager.h"
#include "platform/linux/FreedesktopNotifications.h"
#include "platform/linux/GeoClueLocationManager.h"
#include "platform/linux/QtHttpClient.h"
#include "platform/linux/SettingsFile.h"
#include "platform/linux/SysfsBacklight.h"
#include "platform/linux/XdgAutostart.h"
#include "platform/x11/X11ColorFilter.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11DisplayServer.h"
#include "platform/x11/X11KeyTap.h"
#include "platform/x11/X11Workspace.h"
#include "ui/QtApplicationShell.h"
#include "ui/QtScreens.h"
#include "ui/UiHost.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

// Last: Xlib's macros (Bool, Status, None) would break the Qt headers above.
#include <X11/Xlib.h>

using namespace quilo;

namespace {

// The graphical session this process can work in, or the one-line reason why there is none.
std::optional<std::string> missingSession()
{
    const char* display = std::getenv("DISPLAY");
    if (display && *display)
        return std::nullopt;
    if (const char* wayland = std::getenv("WAYLAND_DISPLAY"); wayland && *wayland)
        return "quilo: this Wayland session offers no X11 display (DISPLAY is not set); Quilo needs X11 or XWayland";
    return "quilo: no graphical session: DISPLAY is not set";
}

// Whether the X server DISPLAY names accepts a connection. Checked before Qt starts: Qt's X11
// platform plugin aborts the process when it cannot connect, instead of letting us say why.
bool displayReachable()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    XCloseDisplay(display);
    return true;
}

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

}  // namespace

int main(int argc, char** argv)
{
    if (auto reason = missingSession()) {
        std::fprintf(stderr, "%s\n", reason->c_str());
        return 1;
    }
    if (!displayReachable()) {
        std::fprintf(stderr, "quilo: cannot open the X display \"%s\"\n", std::getenv("DISPLAY"));
        return 1;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quilo"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quilo"));
    QApplication::setDesktopFileName(QStringLiteral("quilo"));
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

    X11Connection x11(loop);
    if (!x11.isUsable()) {
        std::fprintf(stderr, "quilo: cannot open the X display \"%s\"\n", std::getenv("DISPLAY"));
        return 1;
    }
    X11DisplayServer::Options displayOptions;
    const QString guardian = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("quilo-guardian"));
    if (QFileInfo(guardian).isExecutable())
        displayOptions.guardianExecutable = guardian.toStdString();
    X11DisplayServer displayServer(x11, loop, displayOptions);
    X11ColorFilter colorFilter(x11);
    X11KeyTap keyTap(x11, loop);
    X11Workspace workspace(x11, loop);
    SysfsBacklight backlight([&displayServer](DisplayId id) { return displayServer.isBuiltIn(id); });
    FreedesktopNotifications notifications;
    GeoClueLocationManager location;
    XdgAutostart loginItems;
    DisabledUpdater updater;
    QtHttpClient http;
    UiHost ui;
    QtApplicationShell shell(ui);
    QtScreens screens(ui);

    Platform platform{displayServer, backlight, colorFilter, keyTap,  workspace, notifications,
                      location,      loginItems, updater,    http,    screens,   shell};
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
    actions.secondsRemaining = [&breakTimer] {
        return breakTimer.state.get().timeRemaining().value_or(0.0);
    };
    ControlInterface control(services.settingsManager, actions);
    if (sessionBus.isConnected() && !control.registerOn(sessionBus)) {
        // Another instance claimed the name between our check and now.
        if (handOverToRunningInstance(sessionBus))
            return 0;
    }
    Subscription breakStateAnnouncements =
        breakTimer.state.changes([&control](const BreakState&) { control.breakStateChanged(); });

    TerminationSignals signalHandler([](int) { QCoreApplication::quit(); });
    Subscription serverLoss = x11.onConnectionLost([] {
        std::fprintf(stderr, "quilo: the X server went away\n");
        QCoreApplication::quit();
    });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app, [](QSessionManager&) {
        // The session is ending: settings are flushed by the termination sequence.
    });

    loop.post([&delegate] { delegate.applicationDidFinishLaunching(); });
    const int status = QApplication::exec();

    delegate.applicationWillTerminate();
    displayServer.shutdown();
    flushAtExit = nullptr;  // flushed by the termination sequence; the domain dies with main
    return status;
}

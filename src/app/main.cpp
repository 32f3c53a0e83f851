// SPDX-License-Identifier: GPL-3.0-or-later
// Quilo's entry point: reads the command line, chooses the session kind and has its backends
// assembled (app/session), installs the platform, builds the services and the application
// delegate, and runs the main loop. The termination sequence runs once when the loop ends,
// however it was asked to end (the Quit button, a signal, the session ending, the display
// server going away).
#include "app/AppUpdater.h"
#include "app/CommandLine.h"
#include "app/ControlInterface.h"
#include "app/ProductInfo.h"
#include "app/QtRunLoop.h"
#include "app/TerminationSignals.h"
#include "app/cli/Client.h"
#include "app/logic/AppDelegate.h"
#include "app/session/Session.h"
#include "app/session/SessionDetection.h"
#include "breaks/BreakTimer.h"
#include "colour/ColorTemperatureService.h"
#include "core/SettingsManager.h"
#include "platform/linux/FreedesktopNotifications.h"
#include "platform/linux/GeoClueLocationManager.h"
#include "platform/linux/InstanceLock.h"
#include "platform/linux/LogindSessionMonitor.h"
#include "platform/linux/PortalReducedMotion.h"
#include "platform/linux/PulseSoundRecording.h"
#include "platform/linux/QtHttpClient.h"
#include "platform/linux/ReleaseFeedUpdater.h"
#include "platform/linux/SettingsFile.h"
#include "platform/linux/SysfsBacklight.h"
#include "platform/linux/XdgAutostart.h"
#include "ui/QtApplicationShell.h"
#include "ui/QtScreens.h"
#include "ui/UiHost.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QSet>

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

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

QString pauseReasonName(const BreakState& state)
{
    const auto* paused = state.as<BreakState::Paused>();
    if (!paused)
        return {};
    switch (paused->reason) {
    case PauseReason::meeting:
        return QStringLiteral("meeting");
    case PauseReason::call:
        return QStringLiteral("call");
    case PauseReason::away:
        return QStringLiteral("away");
    case PauseReason::userPaused:
        break;
    }
    return QStringLiteral("user");
}

// A start that found the instance lock held: asks the holder to open its popover and leaves,
// without touching a screen, the settings or the guardian. The holder may still be starting, so
// its bus name is waited for; a holder that never answers is reported, and the exit status says
// the start failed. If the holder ends meanwhile, this process starts over as a fresh one (the
// lock is free then, and a fresh image is simpler than turning this one into the owner).
int handOver(int argc, char** argv, InstanceLock& lock)
{
    using namespace std::chrono;
    QCoreApplication app(argc, argv);
    QDBusConnection sessionBus = QDBusConnection::sessionBus();
    const QString serviceName = QString::fromLatin1(product::controlServiceName);
    const auto deadline = steady_clock::now() + seconds(10);
    bool asked = false;
    while (steady_clock::now() < deadline) {
        if (lock.tryAcquire() == InstanceLock::State::owned) {
            ::execv("/proc/self/exe", argv);
            std::fprintf(stderr, "quilo: cannot start again: %s\n", std::strerror(errno));
            return 1;
        }
        if (sessionBus.isConnected() && sessionBus.interface()->isServiceRegistered(serviceName).value()) {
            asked = true;
            if (handOverToRunningInstance(sessionBus))
                return 0;
            break;
        }
        std::this_thread::sleep_for(milliseconds(50));
    }
    const auto pid = lock.holder();
    const std::string who = pid ? "Quilo (PID " + std::to_string(*pid) + ")" : std::string("Quilo");
    if (!sessionBus.isConnected())
        std::fprintf(stderr, "quilo: %s is already running, and there is no session bus to reach it\n",
                     who.c_str());
    else if (asked)
        std::fprintf(stderr, "quilo: %s is running but not responding\n", who.c_str());
    else
        std::fprintf(stderr,
                     "quilo: %s is running but not responding (it never appeared on the session bus)\n",
                     who.c_str());
    return 1;
}

// Qt's X11 plugin ends the process with exit(1) from inside the loop when the X server goes
// away. Such an exit flushes the settings and then ends the process at once: the rest of exit's
// work destroys static objects while other threads (D-Bus, the sound server's) still use them,
// which crashed now and then. Armed right before the loop, so it runs before the destructors of
// everything made until then; never after the domain is gone, whichever way main returns.
class ExitFlush {
public:
    explicit ExitFlush(DefaultsDomain& domain) : m_domain(domain) {}
    void arm()
    {
        s_domain = &m_domain;
        static const bool registered = std::atexit([] {
                                           if (!s_domain)
                                               return;
                                           s_domain->synchronize();
                                           std::fflush(nullptr);
                                           std::_Exit(1);
                                       }) == 0;
        (void)registered;
    }
    ~ExitFlush() { s_domain = nullptr; }
    ExitFlush(const ExitFlush&) = delete;
    ExitFlush& operator=(const ExitFlush&) = delete;

private:
    DefaultsDomain& m_domain;
    static inline DefaultsDomain* s_domain = nullptr;
};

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
    if (commandLine.version) {
        std::printf("quilo %s\n", product::version);
        return 0;
    }
    // A command for the running instance: a bus client only, before the instance lock and any
    // display or settings state.
    if (!commandLine.words.empty())
        return cli::runCommandLine(commandLine.words, argc, argv);
    surviveBrokenPipes();

    // Decided before any display or settings state: only the holder of this lock touches the
    // screens, the settings, the saved ramps or the guardian.
    InstanceLock lock(InstanceLock::defaultPath());
    switch (lock.tryAcquire()) {
    case InstanceLock::State::owned:
        break;
    case InstanceLock::State::heldElsewhere:
        return handOver(argc, argv, lock);
    case InstanceLock::State::unavailable:
        std::fprintf(stderr, "quilo: %s; only the session bus keeps a second Quilo from starting\n",
                     lock.problem().c_str());
        break;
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
    // No display name: Qt would append it to every window title ("Quilo Settings — Quilo").
    QApplication::setDesktopFileName(QStringLiteral("app.quilo.Quilo"));
    // The tray item is the only permanent surface: closing a window never ends the program.
    QApplication::setQuitOnLastWindowClosed(false);

    QDBusConnection sessionBus = QDBusConnection::sessionBus();

    QtRunLoop loop;
    RunLoop::setMain(&loop);

    // A damaged settings file keeps only what the application itself stores.
    QSet<QString> knownKeys{QString::fromLatin1(BreakTimer::statisticsKey)};
    for (const std::string& key : SettingsManager::storedKeys())
        knownKeys.insert(QString::fromStdString(key));
    for (const char* key : {ReleaseFeedUpdater::automaticChecksKey, ReleaseFeedUpdater::automaticDownloadsKey,
                            ReleaseFeedUpdater::lastCheckKey, ReleaseFeedUpdater::announcedVersionKey})
        knownKeys.insert(QString::fromLatin1(key));
    auto storage =
        std::make_shared<SettingsFile>(SettingsFile::defaultPath(), loop,
                                       [knownKeys](const QString& key) { return knownKeys.contains(key); });
    DefaultsDomain userDefaults(storage);
    DefaultsDomain::setStandard(&userDefaults);
    // Qt's X11 plugin ends the process with exit() when the X server goes away, past our loop
    // and its termination sequence; the last second of setting changes must still reach disk.
    ExitFlush exitFromTheLoop(userDefaults);

    std::string whyNot;
    const std::unique_ptr<Session> backends = makeSession(*session.kind, loop, lock.fd(), whyNot);
    if (!backends) {
        std::fprintf(stderr, "%s\n", whyNot.c_str());
        return 1;
    }
    DisplayServer& displayServer = backends->displayServer();
    SysfsBacklight sysfsBacklight([&displayServer](DisplayId id) { return displayServer.isBuiltIn(id); });
    Backlight& backlight = backends->backlight() ? *backends->backlight() : sysfsBacklight;
    FreedesktopNotifications notifications;
    GeoClueLocationManager location;
    XdgAutostart loginItems;
    QtHttpClient http;
    // The desktop's wish for less motion, followed live (the overlay's ring, the onboarding).
    PortalReducedMotion reducedMotion(sessionBus);
    UiHost ui;
    ui.setReduceMotionSource(reducedMotion.reduceMotion);
    AppUpdater appUpdater(ui, loop, http, userDefaults, notifications);
    Updater& updater = appUpdater.updater();
    QtApplicationShell shell(ui);
    QtScreens screens(ui);
    LogindSessionMonitor sessionMonitor;
    PulseSoundRecording soundRecording;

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
                      shell,
                      backends->idleMonitor(),
                      sessionMonitor,
                      soundRecording};
    Platform::setCurrent(&platform);

    AppServices services = AppServices::shared();
    BreakTimer& breakTimer = services.breakTimer;
    ui.setInputs(services.settingsManager, BreakTimerSource::of(breakTimer, loop), updater);
    ui.setPreferencesInputs(services.launchAtLoginService, breakTimer.statistics, http, platform.workspace);
    ui.setGrayscaleAvailability([&platform] { return platform.colorFilter.isAvailable(); });
    ui.setDesktopScheduleName(QString::fromStdString(backends->desktopScheduleName()));
    ui.setDesktopNotes(backends->desktopNotes());
    ui.setOnboardingInputs(services.locationService);
    AppDelegate delegate(services, platform);

    ControlActions actions;
    actions.openPopover = [&delegate] { delegate.showPopover(); };
    actions.openPreferences = [&shell] { shell.showPreferences(); };
    actions.skipBreak = [&breakTimer] { breakTimer.skipBreak(); };
    actions.snoozeBreak = [&breakTimer] { breakTimer.snooze(5); };
    actions.quit = [] { QCoreApplication::quit(); };
    actions.breakState = [&breakTimer] { return breakStateName(breakTimer.state.get()); };
    actions.breakPauseReason = [&breakTimer] { return pauseReasonName(breakTimer.state.get()); };
    actions.secondsRemaining = [&breakTimer] { return breakTimer.state.get().timeRemaining().value_or(0.0); };
    ControlInterface control(services.settingsManager, actions);
    if (sessionBus.isConnected() && !control.registerOn(sessionBus)) {
        // Only a Quilo that could not take the lock either (or an older one that knows no lock)
        // can hold the name; nothing has been installed yet, so leaving it the screens is safe.
        if (handOverToRunningInstance(sessionBus))
            return 0;
        std::fprintf(stderr,
                     "quilo: another program holds the name %s on the session bus; the control "
                     "interface is not available\n",
                     product::controlServiceName);
    }
    // A compositor that lists no windows reports the active one through a script of its own,
    // to the control interface; only the compositor's bus peer is heard.
    if (const std::string reporter = backends->windowReporter(); !reporter.empty())
        control.acceptWindowReports(QString::fromStdString(reporter),
                                    [&backends](const QString& resourceClass, const QString& resourceName) {
                                        backends->activeWindowReported(resourceClass.toStdString(),
                                                                       resourceName.toStdString());
                                    });
    // The desktop's own brightness changes become the user's brightness (applying it again
    // writes what the desktop already has, which sends nothing).
    Subscription brightnessFromDesktop = backends->onBrightnessChangedElsewhere(
        [&services](double unified) { services.settingsManager.unifiedBrightness = unified; });
    // Whether Quilo's temperature may replace the desktop's own schedule, before the first
    // temperature reaches the desktop.
    Subscription scheduleTakeOver = services.settingsManager.takeOverDesktopSchedule.sink(
        [&backends](bool takeOver) { backends->takeOverDesktopSchedule(takeOver); });
    Subscription temperatureToDesktop = services.colorTemperatureService.currentTemperature.changes(
        [&backends](std::int64_t kelvin) { backends->followTemperature(kelvin); });
    Subscription breakStateAnnouncements =
        breakTimer.phase.changes([&control](const BreakState&) { control.breakStateChanged(); });

    TerminationSignals signalHandler([](int) { QCoreApplication::quit(); });
    Subscription serverLoss = backends->onConnectionLost([](const std::string& line) {
        std::fprintf(stderr, "%s\n", line.c_str());
        QCoreApplication::exit(1);
    });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app, [](QSessionManager&) {
        // The session is ending: settings are flushed by the termination sequence.
    });

    loop.post([&delegate] { delegate.applicationDidFinishLaunching(); });
    exitFromTheLoop.arm();
    const int status = QApplication::exec();

    delegate.applicationWillTerminate();
    backends->shutdown();
    return status;
}

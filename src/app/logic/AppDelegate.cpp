// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/logic/AppDelegate.h"

#include "breaks/AppMonitorService.h"
#include "breaks/BreakOverlayController.h"
#include "breaks/BreakTimer.h"
#include "breaks/MeetingDetectorService.h"
#include "breaks/NotificationService.h"
#include "colour/ColorTemperatureService.h"
#include "colour/GammaController.h"
#include "colour/GrayscaleService.h"
#include "colour/LocationService.h"
#include "colour/ScheduleService.h"
#include "core/LaunchAtLoginService.h"
#include "core/SettingsManager.h"
#include "dimming/BrightnessController.h"
#include "dimming/DisplayService.h"
#include "dimming/ShortcutsManager.h"
#include "dimming/UnifiedBrightnessApplier.h"

#include <cstdio>

#include <syslog.h>

namespace quilo {

AppServices AppServices::shared()
{
    // Designated order: each accessor builds what it needs through the same accessors, so every
    // instance exists once whatever is touched first.
    return AppServices{
        .settingsManager = SettingsManager::shared(),
        .gammaController = GammaController::shared(),
        .brightnessController = BrightnessController::shared(),
        .grayscaleService = GrayscaleService::shared(),
        .breakTimer = BreakTimer::shared(),
        .breakOverlayController = BreakOverlayController::shared(),
        .colorTemperatureService = ColorTemperatureService::shared(),
        .displayService = DisplayService::shared(),
        .locationService = LocationService::shared(),
        .meetingDetectorService = MeetingDetectorService::shared(),
        .notificationService = NotificationService::shared(),
        .scheduleService = ScheduleService::shared(),
        .shortcutsManager = ShortcutsManager::shared(),
        // Reads the login-item record, once, early in every start.
        .launchAtLoginService = LaunchAtLoginService::shared(),
        .brightnessApplier = UnifiedBrightnessApplier::shared(),
        .appMonitorService = AppMonitorService::shared(),
    };
}

AppDelegate::AppDelegate(AppServices services, Platform& platform, ErrorLog errorLog)
    : m_services(services), m_platform(platform), m_errorLog(std::move(errorLog))
{
    if (!m_errorLog)
        m_errorLog = [](const std::string& line) { syslog(LOG_ERR, "%s", line.c_str()); };
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching()
{
    startUpdater();
    setupStatusItem();
    setupPopover();
    const bool firstStart = !m_servicesStarted;
    startServices();
    if (firstStart && m_services.settingsManager.isFirstLaunch.get())
        showOnboarding();
    // Without a tray the popover is the only way in: open it as a window at once, or, on a
    // first launch, once the onboarding is over (nothing covers the onboarding).
    if (!m_onboardingWindow)
        showPopoverWithoutTray();
}

void AppDelegate::startUpdater()
{
    auto& updater = m_platform.updater;
    updater.setSupportsGentleScheduledUpdateReminders(true);
    m_updateCycles = updater.onUpdateCycleFinished([this](UpdateCheck, const std::optional<PlatformError>& error) {
        if (error)
            m_errorLog("Update check failed: " + error->description);
    });
    // A failure to start is dropped: the rest of the application works without updates.
    (void)updater.startUpdater();
}

void AppDelegate::setupStatusItem()
{
    m_statusItem = m_platform.applicationShell.createStatusItem();
    if (!m_statusItem) {
        if (!m_trayAppearances.isActive()) {
            std::fprintf(stderr, "Quilo: the desktop has no system tray; the controls open as a window instead.\n");
            // A panel that starts after us (a login race, a restarted panel) still gets the item.
            m_trayAppearances = m_platform.applicationShell.onTrayAvailable([this] {
                if (!m_statusItem)
                    setupStatusItem();
            });
        }
        return;
    }
    m_trayAppearances.cancel();
    updateStatusIcon(std::nullopt);
    m_statusItemClicks = m_statusItem->onClicked([this] { togglePopover(); });
}

void AppDelegate::setupPopover() { m_popover = m_platform.applicationShell.createPopover(popoverWidth, popoverHeight); }

void AppDelegate::startServices()
{
    if (m_servicesStarted)
        return;
    m_servicesStarted = true;
    auto& s = m_services;

    s.displayService.refreshDisplays();
    s.displayService.startObservingScreenChanges();
    s.gammaController.start();
    s.brightnessController.checkAvailability();
    s.scheduleService.start();
    if (s.settingsManager.autoWarmthEnabled.get())
        s.colorTemperatureService.startAutomaticMode();
    s.meetingDetectorService.startMonitoring();
    s.shortcutsManager.startMonitoring();
    s.appMonitorService.startMonitoring();
    s.appMonitorService.captureInitialState();
    s.notificationService.requestAuthorization();
    // Location permission is not remembered across runs on this platform: with the setting
    // already on, ask again now, or the schedule would never get a fix after a restart.
    if (s.settingsManager.locationEnabled.get())
        s.locationService.locationManager().requestWhenInUseAuthorization();
    if (s.settingsManager.breakTimerEnabled.get() && s.breakTimer.state.get().tag() == BreakState::Tag::idle)
        s.breakTimer.start();
    applyInitialState();
    setupBindings();
}

void AppDelegate::applyInitialState()
{
    auto& s = m_services;
    // Without a brightness of the user's own, keep the screens as they are rather than dim them
    // to the default at the first start. The value is stored, so later starts show the same.
    if (!s.settingsManager.hasStoredBrightness())
        s.settingsManager.unifiedBrightness = s.brightnessApplier.valueShowingCurrentScreen();
    s.brightnessApplier.apply(s.settingsManager.unifiedBrightness.get());
    if (!s.settingsManager.autoWarmthEnabled.get())
        s.colorTemperatureService.setWarmth(s.settingsManager.warmthLevel.get());
    if (s.settingsManager.grayscaleEnabled.get())
        s.grayscaleService.enable();
}

void AppDelegate::setupBindings()
{
    auto& settings = m_services.settingsManager;
    // Each binding skips the value current now and reacts to every later assignment. The tokens
    // live in the delegate, so nothing reacts once it is gone.
    m_cancellables.push_back(
        settings.unifiedBrightness.changes([this](const double& value) { m_services.brightnessApplier.apply(value); }));
    m_cancellables.push_back(settings.grayscaleEnabled.changes([this](const bool& on) {
        if (on)
            m_services.grayscaleService.turnOn();
        else
            m_services.grayscaleService.turnOff();
    }));
    m_cancellables.push_back(
        settings.menuBarIcon.changes([this](const MenuBarIcon& icon) { updateStatusIcon(icon); }));
    m_cancellables.push_back(settings.breakTimerEnabled.changes([this](const bool& on) {
        auto& timer = m_services.breakTimer;
        if (!on)
            timer.stop();
        else if (timer.state.get().tag() == BreakState::Tag::idle)
            timer.start();
    }));
    m_cancellables.push_back(settings.locationEnabled.changes([this](const bool& on) {
        if (on)
            m_services.locationService.locationManager().requestWhenInUseAuthorization();
    }));
}

void AppDelegate::updateStatusIcon(std::optional<MenuBarIcon> icon)
{
    if (!m_statusItem)
        return;
    const MenuBarIcon shown = icon.value_or(m_services.settingsManager.menuBarIcon.get());
    m_statusItem->setImage(std::string(rawValue(shown)), "Quilo");
}

void AppDelegate::togglePopover()
{
    if (!m_popover)
        return;
    if (m_popover->isShown())
        m_popover->close();
    else
        m_popover->show();
}

void AppDelegate::showPopover()
{
    // A further start or the control interface while the onboarding is open: the onboarding
    // comes to the front instead, with nothing over it.
    if (m_onboardingWindow) {
        m_onboardingWindow->show();
        return;
    }
    if (m_popover && !m_popover->isShown())
        m_popover->show();
}

void AppDelegate::showPopoverWithoutTray()
{
    if (!m_statusItem)
        showPopover();
}

void AppDelegate::closeOnboarding()
{
    if (m_onboardingWindow) {
        m_onboardingWindow->close();
        // The end may be reported from inside the window's own code, so the closed window is
        // kept rather than destroyed here.
        m_closedOnboardingWindow = std::move(m_onboardingWindow);
    }
}

void AppDelegate::showOnboarding()
{
    if (m_onboardingWindow)
        return;
    WindowOptions options;
    options.title = "Welcome to Quilo";
    options.width = 500;
    options.height = 580;
    options.level = windowLevel::floating;
    options.closable = true;
    options.centred = true;
    m_onboardingWindow = m_platform.applicationShell.createOnboardingWindow(
        options,
        [this] {
            closeOnboarding();
            m_services.settingsManager.isFirstLaunch = false;
            showPopoverWithoutTray();
        },
        [this] {
            closeOnboarding();
            showPopoverWithoutTray();
        });
    m_onboardingWindow->show();
}

void AppDelegate::applicationWillTerminate()
{
    if (m_terminated)
        return;
    m_terminated = true;
    m_services.breakTimer.stop();
    m_services.gammaController.restoreColorSettings();
    m_services.settingsManager.userDefaults().synchronize();
}

}  // namespace quilo

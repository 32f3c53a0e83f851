// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/Signal.h"
#include "core/MenuBarIcon.h"
#include "platform/Platform.h"

#include <functional>
#include <memory>
#include <string>
#include <optional>
#include <vector>

namespace quilo {

class SettingsManager;
class GammaController;
class BrightnessController;
class GrayscaleService;
class BreakTimer;
class BreakOverlayController;
class ColorTemperatureService;
class DisplayService;
class LocationService;
class MeetingDetectorService;
class NotificationService;
class ScheduleService;
class ShortcutsManager;
class LaunchAtLoginService;
class UnifiedBrightnessApplier;
class AppMonitorService;

// The one instance of every service the application holds.
struct AppServices {
    SettingsManager& settingsManager;
    GammaController& gammaController;
    BrightnessController& brightnessController;
    GrayscaleService& grayscaleService;
    BreakTimer& breakTimer;
    BreakOverlayController& breakOverlayController;
    ColorTemperatureService& colorTemperatureService;
    DisplayService& displayService;
    LocationService& locationService;
    MeetingDetectorService& meetingDetectorService;
    NotificationService& notificationService;
    ScheduleService& scheduleService;
    ShortcutsManager& shortcutsManager;
    LaunchAtLoginService& launchAtLoginService;
    UnifiedBrightnessApplier& brightnessApplier;
    AppMonitorService& appMonitorService;

    // The process-wide instances, read in the order above.
    static AppServices shared();
};

// The spine of the process: starts every service in a fixed order, connects the settings that
// need a reaction, puts the tray item and its popover in place, shows the first-launch
// onboarding and tidies up at termination. It has no dimming, colour or break logic of its own.
class AppDelegate {
public:
    // Writes one error-level line to the system log (the failed update cycle's line).
    using ErrorLog = std::function<void(const std::string& line)>;

    // `errorLog` defaults to syslog.
    AppDelegate(AppServices services, Platform& platform, ErrorLog errorLog = {});
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // The launch sequence: updater, status item, popover, services, then the onboarding on a
    // first launch.
    void applicationDidFinishLaunching();
    // The termination sequence; runs once however many times it is asked for.
    void applicationWillTerminate();
    // The tray item's action: closes the popover when shown, else shows freshly built content.
    void togglePopover();
    // Opens the popover unless it is already shown (a second start, the control interface);
    // while the onboarding is open it brings the onboarding to the front instead.
    void showPopover();

    bool servicesStarted() const { return m_servicesStarted; }
    bool hasTray() const { return m_statusItem != nullptr; }
    StatusItem* statusItem() const { return m_statusItem.get(); }
    Popover* popover() const { return m_popover.get(); }
    Window* onboardingWindow() const { return m_onboardingWindow.get(); }

    static constexpr double popoverWidth = 300;
    static constexpr double popoverHeight = 280;

private:
    void startUpdater();
    void setupStatusItem();
    void setupPopover();
    void startServices();
    void applyInitialState();
    void setupBindings();
    void updateStatusIcon(std::optional<MenuBarIcon> icon);
    void showOnboarding();
    // Finished or closed: the window goes (within this run it is not shown again).
    void closeOnboarding();
    // Where there is no tray the popover opens as a window.
    void showPopoverWithoutTray();

    AppServices m_services;
    Platform& m_platform;
    ErrorLog m_errorLog;
    std::unique_ptr<StatusItem> m_statusItem;
    std::unique_ptr<Popover> m_popover;
    std::unique_ptr<Window> m_onboardingWindow;
    std::unique_ptr<Window> m_closedOnboardingWindow;
    std::vector<Subscription> m_cancellables;
    Subscription m_statusItemClicks;
    Subscription m_trayAppearances;
    Subscription m_screenChanges;
    Subscription m_updateCycles;
    bool m_servicesStarted = false;
    bool m_terminated = false;
};

}  // namespace quilo

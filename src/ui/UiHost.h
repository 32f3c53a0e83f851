// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/Published.h"
#include "breaks/BreakRecords.h"
#include "platform/common/DesktopNotes.h"
#include "ui/BreakTimerSource.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace quilo {

class HttpClient;
class LaunchAtLoginService;
class LocationService;
class SettingsManager;
class Updater;
class Views;
class Workspace;
struct BreakStatistics;

// What the windows bind to (the services and the desktop's facts), and the windows themselves
// (`Views`), made when the first of them is needed: the popover, the application windows and
// the break overlays come from a module of their own that brings Qt Quick with it, so an idle
// tray process never loads it.
//
// It must outlive every window made through it (make it first in main, before the shell and
// the screens).
class UiHost {
public:
    using ViewsFactory = std::function<std::unique_ptr<Views>(UiHost&)>;

    // `makeViews` makes the windows at the first need; by default it loads the views module
    // (`loadViewsModule`). A program that links the views in passes `makeQuickViews`.
    explicit UiHost(ViewsFactory makeViews = {});
    ~UiHost();
    UiHost(const UiHost&) = delete;
    UiHost& operator=(const UiHost&) = delete;

    // What the views bind to. Given once, after the services exist and before the first
    // window opens (the platform that the services are built over already holds the surfaces
    // that use this host, hence the separate step). Using a view before this is a programming
    // error: it prints a line to standard error and aborts.
    void setInputs(SettingsManager& settings, BreakTimerSource breakTimer, Updater& updater);
    // What the preferences window needs beyond those: the login item, the break counters, the
    // feedback request's client and the workspace that opens web and mail addresses. Opening
    // the preferences before this is a programming error, as above.
    void setPreferencesInputs(LaunchAtLoginService& launchAtLogin, Published<BreakStatistics>& statistics,
                              HttpClient& http, Workspace& workspace);
    // Whether Eye Relief can work here (the display has a colour matrix); asked at each
    // opening of the popover. Without it the views say that it can.
    void setGrayscaleAvailability(std::function<bool()> available)
    {
        m_grayscaleAvailable = std::move(available);
    }
    bool grayscaleAvailable() const { return !m_grayscaleAvailable || m_grayscaleAvailable(); }

    // The desktop whose own night-light schedule Quilo may take over ("Plasma"; empty: none),
    // for the Colour tab's switch. Given before the first window opens.
    void setDesktopScheduleName(const QString& name) { m_desktopScheduleName = name; }
    const QString& desktopScheduleName() const { return m_desktopScheduleName; }
    // What the session's desktop keeps for itself, shown by the views now and at every change
    // while the host lives. Without it they say nothing. `notes` must outlive the host.
    void setDesktopNotes(Published<DesktopNotes>& notes) { m_desktopNotes = &notes; }
    Published<DesktopNotes>* desktopNotes() const { return m_desktopNotes; }

    // What the onboarding needs beyond those and the login item of the preferences' inputs:
    // the location service. Opening the onboarding before both is a programming error, as above.
    void setOnboardingInputs(LocationService& location);
    // Whether the desktop asks for reduced motion (the overlay's ring, the onboarding's
    // animations). False until a source is given; the source must outlive the host.
    void setReduceMotionSource(Published<bool>& reduceMotion) { m_reduceMotion = &reduceMotion; }
    Published<bool>& reduceMotion() { return *m_reduceMotion; }

    SettingsManager& settings();
    BreakTimerSource& breakTimer();
    Updater& updater();
    LaunchAtLoginService& launchAtLoginService();
    Published<BreakStatistics>& breakStatistics();
    HttpClient& httpClient();
    Workspace& workspace();
    LocationService& location();

    // The windows, made on the first call. Null when they cannot be made (the views module is
    // missing or broken; the reason went to standard error once): nothing opens then, and the
    // rest of the program goes on.
    Views* views();
    // Whether the windows have been made (an idle tray has not).
    bool hasViews() const { return m_views != nullptr; }
    // Told by the views when their last window and the engine have gone: gives back the memory
    // they used (`returnViewsMemory`).
    void windowsGone();

private:
    void requireInputs() const;
    void requirePreferencesInputs() const;
    void requireOnboardingInputs() const;

    ViewsFactory m_makeViews;
    bool m_viewsTried = false;
    SettingsManager* m_settings = nullptr;
    std::optional<BreakTimerSource> m_breakTimer;
    Updater* m_updater = nullptr;
    LaunchAtLoginService* m_launchAtLogin = nullptr;
    Published<BreakStatistics>* m_statistics = nullptr;
    HttpClient* m_http = nullptr;
    Workspace* m_workspace = nullptr;
    std::function<bool()> m_grayscaleAvailable;
    QString m_desktopScheduleName;
    Published<DesktopNotes>* m_desktopNotes = nullptr;
    LocationService* m_location = nullptr;
    Published<bool> m_noReducedMotion{false};
    Published<bool>* m_reduceMotion = &m_noReducedMotion;
    std::unique_ptr<Views> m_views; // declared last: gone before the inputs it binds to
};

} // namespace quilo

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/Published.h"
#include "breaks/BreakRecords.h"
#include "platform/common/DesktopNotes.h"
#include "ui/BreakTimerSource.h"

#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class QQmlEngine;
class QQuickView;

namespace quilo {

class BreakTimerModel;
class HttpClient;
class LaunchAtLoginService;
class LocationService;
class SettingsManager;
class SettingsModel;
class Updater;
class UpdatesModel;
class Workspace;
struct BreakStatistics;

// The Qt Quick side of the application, shared by the tray's popover, the application windows
// and the break overlays: the one QML engine and the view models every view binds to. Nothing
// is made before a window needs it, so an idle tray process never loads the QML engine.
//
// It must outlive every window made through it (make it first in main, before the shell and
// the screens).
class UiHost {
public:
    UiHost();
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
    // What the session's desktop keeps for itself, shown by the views (the QML singleton
    // `Desktop`) now and at every change while the host lives. Without it they say nothing.
    void setDesktopNotes(Published<DesktopNotes>& notes);

    // What the onboarding needs beyond those and the login item of the preferences' inputs:
    // the location service. Opening the onboarding before both is a programming error, as above.
    void setOnboardingInputs(LocationService& location);
    // Whether the desktop asks for reduced motion (the overlay's ring, the onboarding's
    // animations). False until a source is given; the source must outlive the host.
    void setReduceMotionSource(Published<bool>& reduceMotion) { m_reduceMotion = &reduceMotion; }
    Published<bool>& reduceMotion() { return *m_reduceMotion; }

    // The engine, made on first use with the software renderer (these windows are small and
    // short-lived; an OpenGL context would double the process's memory).
    QQmlEngine& engine();
    bool hasEngine() const { return m_engine != nullptr; }

    SettingsModel& settingsModel();
    BreakTimerModel& breakTimerModel();
    Updater& updater();
    // The About tab's update controls over the updater.
    UpdatesModel& updatesModel();
    LaunchAtLoginService& launchAtLoginService();
    Published<BreakStatistics>& breakStatistics();
    HttpClient& httpClient();
    Workspace& workspace();
    SettingsManager& settings();
    LocationService& location();

    // A new, hidden view of the QML file at `path` inside the module ("Popover/PopoverContentView.qml"),
    // its root object made with the required properties in `initialProperties`. Null, with the
    // QML errors on standard error, when the file cannot be loaded.
    std::unique_ptr<QQuickView> createView(const QString& path, const QVariantMap& initialProperties);

    // "qrc:/qt/qml/Quilo/qml/<path>".
    static QUrl viewUrl(const QString& path);
    // Where the module lies inside the resources, for an engine's import path.
    static QString importPath();

private:
    void requireInputs() const;
    void requirePreferencesInputs() const;
    void requireOnboardingInputs() const;

    SettingsManager* m_settings = nullptr;
    std::optional<BreakTimerSource> m_breakTimer;
    Updater* m_updater = nullptr;
    LaunchAtLoginService* m_launchAtLogin = nullptr;
    Published<BreakStatistics>* m_statistics = nullptr;
    HttpClient* m_http = nullptr;
    Workspace* m_workspace = nullptr;
    std::function<bool()> m_grayscaleAvailable;
    QString m_desktopScheduleName;
    LocationService* m_location = nullptr;
    Published<bool> m_noReducedMotion{false};
    Published<bool>* m_reduceMotion = &m_noReducedMotion;
    Subscription m_desktopNotes;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<SettingsModel> m_settingsModel;
    std::unique_ptr<BreakTimerModel> m_breakTimerModel;
    std::unique_ptr<UpdatesModel> m_updatesModel;
};

// Makes the module's QML types known to the engines of this process. UiHost calls it; a test
// that builds its own engine (Qt Quick Test) calls it before the engine imports the module.
void registerQuiloQmlModule();

// Sets up an engine for the views: the module's import path and the "symbol" image provider.
void prepareQmlEngine(QQmlEngine& engine);

} // namespace quilo

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/Signal.h"
#include "ui/Views.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <memory>

class QQmlEngine;
class QQuickView;

namespace quilo {

class BreakTimerModel;
class QtAppWindow;
class SettingsModel;
class UiHost;
class UpdatesModel;

// The windows with Qt Quick, shared by the tray's popover, the application windows and the
// break overlays: the one QML engine and the view models every view binds to, over what the
// host gives. Nothing is made before a window needs it, and the engine goes again one turn
// after the last view has gone (the host is then told, to give the memory back): a tray that
// showed its popover once should not keep the engine's heap for the rest of the day.
class QuickViews : public Views {
public:
    explicit QuickViews(UiHost& host);
    ~QuickViews() override;
    QuickViews(const QuickViews&) = delete;
    QuickViews& operator=(const QuickViews&) = delete;

    // Views
    std::unique_ptr<Popover> createPopover(double width, double height, PopoverHooks hooks) override;
    std::unique_ptr<Window> createOnboardingWindow(const WindowOptions& options,
                                                   std::function<void()> onComplete,
                                                   std::function<void()> onClosed) override;
    bool onboardingOpen() const override;
    void showPreferences(bool floating) override;
    std::unique_ptr<OverlayWindow> createOverlayWindow(const Rect& frame, int level,
                                                       OverlayContent content) override;
    std::unique_ptr<UpdatePrompt> createUpdatePrompt() override;

    UiHost& host() { return m_host; }

    // The engine, made on first use with the software renderer (these windows are small and
    // short-lived; an OpenGL context would double the process's memory), and dropped one turn
    // after the last view made with it has gone.
    QQmlEngine& engine();
    bool hasEngine() const { return m_engine != nullptr; }

    SettingsModel& settingsModel();
    BreakTimerModel& breakTimerModel();
    // The About tab's update controls over the updater.
    UpdatesModel& updatesModel();

    // The preferences window once it has been opened.
    QtAppWindow* preferencesWindow() const { return m_preferences.get(); }

    // A new, hidden view of the QML file at `path` inside the module ("Popover/PopoverContentView.qml"),
    // its root object made with the required properties in `initialProperties`. Null, with the
    // QML errors on standard error, when the file cannot be loaded.
    std::unique_ptr<QQuickView> createView(const QString& path, const QVariantMap& initialProperties);

    // "qrc:/qt/qml/Quilo/qml/<path>".
    static QUrl viewUrl(const QString& path);
    // Where the module lies inside the resources, for an engine's import path.
    static QString importPath();

private:
    void viewGone();
    void releaseEngine();

    UiHost& m_host;
    // Context of the queued calls and connections, gone with the views.
    QObject m_context;
    int m_liveViews = 0;
    Subscription m_desktopNotes;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<SettingsModel> m_settingsModel;
    std::unique_ptr<BreakTimerModel> m_breakTimerModel;
    std::unique_ptr<UpdatesModel> m_updatesModel;
    std::unique_ptr<QtAppWindow> m_preferences;
    // The onboarding window while it exists (it floats above ordinary windows).
    QPointer<QQuickView> m_onboardingView;
};

// The windows of a program that links the views in (the tests, the screenshot tool), for
// `UiHost`'s constructor.
std::unique_ptr<Views> makeQuickViews(UiHost& host);

// Makes the module's QML types known to the engines of this process. The views call it; a test
// that builds its own engine (Qt Quick Test) calls it before the engine imports the module.
void registerQuiloQmlModule();

// Sets up an engine for the views: the module's import path and the "symbol" image provider.
void prepareQmlEngine(QQmlEngine& engine);

} // namespace quilo

// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/QuickViews.h"

#include "app/ProductInfo.h"
#include "ui/AboutModel.h"
#include "ui/BreakStatisticsModel.h"
#include "ui/BreakTimerModel.h"
#include "ui/DesktopNotesModel.h"
#include "ui/FeedbackModel.h"
#include "ui/LaunchAtLoginModel.h"
#include "ui/OnboardingModel.h"
#include "ui/QtAppWindow.h"
#include "ui/QtOverlayWindow.h"
#include "ui/QtPopover.h"
#include "ui/QtUpdatePrompt.h"
#include "ui/SettingsModel.h"
#include "ui/SymbolImageProvider.h"
#include "ui/UiHost.h"
#include "ui/UpdatesModel.h"

#include <QQmlEngine>
#include <QQuickView>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTimer>

#include <cstdio>

// Generated with the module's type registrations; referencing it keeps them linked in from the
// static library (the engine then finds the module already registered and loads no plugin).
void qml_register_types_Quilo();

namespace quilo {

void registerQuiloQmlModule()
{
    volatile auto registration = &qml_register_types_Quilo;
    (void)registration;
}

void prepareQmlEngine(QQmlEngine& engine)
{
    registerQuiloQmlModule();
    engine.addImportPath(QuickViews::importPath());
    engine.addImageProvider(QStringLiteral("symbol"), new SymbolImageProvider);
}

std::unique_ptr<Views> makeQuickViews(UiHost& host)
{
    return std::make_unique<QuickViews>(host);
}

QuickViews::QuickViews(UiHost& host) : m_host(host)
{
    if (Published<DesktopNotes>* notes = host.desktopNotes())
        m_desktopNotes =
            notes->sink([](const DesktopNotes& given) { DesktopNotesModel::instance().show(given); });
}

QuickViews::~QuickViews()
{
    // The models outlive no window or engine that might still reference them.
    m_preferences.reset();
    m_engine.reset();
    m_breakTimerModel.reset();
    m_updatesModel.reset();
    m_settingsModel.reset();
}

std::unique_ptr<Popover> QuickViews::createPopover(double width, double height, PopoverHooks hooks)
{
    return std::make_unique<QtPopover>(*this, width, height, std::move(hooks));
}

std::unique_ptr<Window> QuickViews::createOnboardingWindow(const WindowOptions& options,
                                                           std::function<void()> onComplete,
                                                           std::function<void()> onClosed)
{
    auto* model = new OnboardingModel({m_host.settings(), m_host.location(), m_host.reduceMotion()},
                                      std::move(onComplete));
    auto* launchAtLogin = new LaunchAtLoginModel(m_host.launchAtLoginService());
    QVariantMap properties{{QStringLiteral("settings"), QVariant::fromValue(&settingsModel())},
                           {QStringLiteral("model"), QVariant::fromValue(model)},
                           {QStringLiteral("launchAtLogin"), QVariant::fromValue(launchAtLogin)}};
    auto window = std::make_unique<QtAppWindow>(
        *this, options, QStringLiteral("Onboarding/OnboardingView.qml"), properties,
        std::vector<QObject*>{model, launchAtLogin}, std::move(onClosed));
    m_onboardingView = window->view();
    return window;
}

bool QuickViews::onboardingOpen() const
{
    return m_onboardingView && m_onboardingView->isVisible();
}

void QuickViews::showPreferences(bool floating)
{
    if (m_preferences && m_preferences->isVisible()) {
        m_preferences->show();
        return;
    }
    // Closed or never opened: new content, which opens on its first tab with fresh state.
    m_preferences.reset();
    WindowOptions options;
    options.title = "Quilo Settings";
    options.width = 500;
    options.height = 450;
    if (floating)
        options.level = windowLevel::floating;
    auto* launchAtLogin = new LaunchAtLoginModel(m_host.launchAtLoginService());
    auto* statistics = new BreakStatisticsModel(m_host.breakStatistics());
    auto* about = new AboutModel(m_host.workspace());
    auto* feedback = new FeedbackModel(m_host.httpClient(), product::webServiceUrl);
    const QVariantMap properties{
        {QStringLiteral("settings"), QVariant::fromValue(&settingsModel())},
        {QStringLiteral("launchAtLogin"), QVariant::fromValue(launchAtLogin)},
        {QStringLiteral("statistics"), QVariant::fromValue(statistics)},
        {QStringLiteral("about"), QVariant::fromValue(about)},
        {QStringLiteral("updates"), QVariant::fromValue(&updatesModel())},
        {QStringLiteral("feedback"), QVariant::fromValue(feedback)},
    };
    // Closed by the user, the window goes (a later opening builds it anew anyway), so that its
    // view does not hold the engine.
    auto closed = [this] {
        QTimer::singleShot(0, &m_context, [this] {
            if (m_preferences && !m_preferences->isVisible())
                m_preferences.reset();
        });
    };
    m_preferences = std::make_unique<QtAppWindow>(
        *this, options, QStringLiteral("Preferences/PreferencesView.qml"), properties,
        std::vector<QObject*>{launchAtLogin, statistics, about, feedback}, std::move(closed));
    m_preferences->show();
}

std::unique_ptr<OverlayWindow> QuickViews::createOverlayWindow(const Rect& frame, int level,
                                                               OverlayContent content)
{
    return std::make_unique<QtOverlayWindow>(*this, frame, level, std::move(content));
}

std::unique_ptr<UpdatePrompt> QuickViews::createUpdatePrompt()
{
    return std::make_unique<QtUpdatePrompt>(*this);
}

QQmlEngine& QuickViews::engine()
{
    if (!m_engine) {
        // Once per process, before its first Qt Quick window.
        static const bool softwareRenderer = [] {
            QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
            return true;
        }();
        (void)softwareRenderer;
        m_engine = std::make_unique<QQmlEngine>();
        prepareQmlEngine(*m_engine);
    }
    return *m_engine;
}

SettingsModel& QuickViews::settingsModel()
{
    if (!m_settingsModel) {
        m_settingsModel = std::make_unique<SettingsModel>(m_host.settings());
        m_settingsModel->setDesktopScheduleName(m_host.desktopScheduleName());
    }
    return *m_settingsModel;
}

BreakTimerModel& QuickViews::breakTimerModel()
{
    if (!m_breakTimerModel)
        m_breakTimerModel = std::make_unique<BreakTimerModel>(m_host.breakTimer());
    return *m_breakTimerModel;
}

UpdatesModel& QuickViews::updatesModel()
{
    if (!m_updatesModel)
        m_updatesModel = std::make_unique<UpdatesModel>(m_host.updater());
    return *m_updatesModel;
}

std::unique_ptr<QQuickView> QuickViews::createView(const QString& path, const QVariantMap& initialProperties)
{
    auto view = std::make_unique<QQuickView>(&engine(), nullptr);
    ++m_liveViews;
    QObject::connect(view.get(), &QObject::destroyed, &m_context, [this] { viewGone(); });
    view->setInitialProperties(initialProperties);
    view->setSource(viewUrl(path));
    if (view->status() != QQuickView::Ready || !view->rootObject()) {
        for (const auto& error : view->errors())
            std::fprintf(stderr, "%s\n", error.toString().toLocal8Bit().constData());
        return nullptr;
    }
    return view;
}

void QuickViews::viewGone()
{
    if (--m_liveViews > 0)
        return;
    // A turn later: the view's own deferred deletions (its items, a model it owned) first.
    QTimer::singleShot(0, &m_context, [this] {
        if (m_liveViews == 0)
            releaseEngine();
    });
}

void QuickViews::releaseEngine()
{
    if (!m_engine)
        return;
    m_engine.reset();
    m_host.windowsGone();
}

QUrl QuickViews::viewUrl(const QString& path)
{
    return QUrl(QStringLiteral("qrc:/qt/qml/Quilo/qml/") + path);
}

QString QuickViews::importPath()
{
    return QStringLiteral("qrc:/qt/qml");
}

} // namespace quilo

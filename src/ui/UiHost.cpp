// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/UiHost.h"

#include "ui/BreakTimerModel.h"
#include "ui/DesktopNotesModel.h"
#include "ui/SettingsModel.h"
#include "ui/SymbolImageProvider.h"
#include "ui/UpdatesModel.h"

#include <QQmlEngine>
#include <QQuickView>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <cstdio>
#include <cstdlib>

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
    engine.addImportPath(UiHost::importPath());
    engine.addImageProvider(QStringLiteral("symbol"), new SymbolImageProvider);
}

UiHost::UiHost() = default;

UiHost::~UiHost()
{
    // The models outlive no engine that might still reference them.
    m_engine.reset();
    m_breakTimerModel.reset();
    m_updatesModel.reset();
    m_settingsModel.reset();
}

void UiHost::setInputs(SettingsManager& settings, BreakTimerSource breakTimer, Updater& updater)
{
    m_settings = &settings;
    m_breakTimer = std::move(breakTimer);
    m_updater = &updater;
}

void UiHost::setPreferencesInputs(LaunchAtLoginService& launchAtLogin, Published<BreakStatistics>& statistics,
                                  HttpClient& http, Workspace& workspace)
{
    m_launchAtLogin = &launchAtLogin;
    m_statistics = &statistics;
    m_http = &http;
    m_workspace = &workspace;
}

void UiHost::requirePreferencesInputs() const
{
    if (!m_launchAtLogin || !m_statistics || !m_http || !m_workspace) {
        std::fputs("UiHost: the preferences were needed before setPreferencesInputs\n", stderr);
        std::abort();
    }
}

LaunchAtLoginService& UiHost::launchAtLoginService()
{
    requirePreferencesInputs();
    return *m_launchAtLogin;
}

Published<BreakStatistics>& UiHost::breakStatistics()
{
    requirePreferencesInputs();
    return *m_statistics;
}

HttpClient& UiHost::httpClient()
{
    requirePreferencesInputs();
    return *m_http;
}

Workspace& UiHost::workspace()
{
    requirePreferencesInputs();
    return *m_workspace;
}

void UiHost::setDesktopNotes(Published<DesktopNotes>& notes)
{
    m_desktopNotes = notes.sink([](const DesktopNotes& given) { DesktopNotesModel::instance().show(given); });
}

void UiHost::setOnboardingInputs(LocationService& location)
{
    m_location = &location;
}

void UiHost::requireInputs() const
{
    if (!m_settings || !m_breakTimer || !m_updater) {
        std::fputs("UiHost: a view was needed before setInputs\n", stderr);
        std::abort();
    }
}

QQmlEngine& UiHost::engine()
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

SettingsModel& UiHost::settingsModel()
{
    requireInputs();
    if (!m_settingsModel) {
        m_settingsModel = std::make_unique<SettingsModel>(*m_settings);
        m_settingsModel->setDesktopScheduleName(m_desktopScheduleName);
    }
    return *m_settingsModel;
}

BreakTimerModel& UiHost::breakTimerModel()
{
    requireInputs();
    if (!m_breakTimerModel)
        m_breakTimerModel = std::make_unique<BreakTimerModel>(*m_breakTimer);
    return *m_breakTimerModel;
}

Updater& UiHost::updater()
{
    requireInputs();
    return *m_updater;
}

UpdatesModel& UiHost::updatesModel()
{
    requireInputs();
    if (!m_updatesModel)
        m_updatesModel = std::make_unique<UpdatesModel>(*m_updater);
    return *m_updatesModel;
}

SettingsManager& UiHost::settings()
{
    requireInputs();
    return *m_settings;
}

void UiHost::requireOnboardingInputs() const
{
    if (!m_location || !m_launchAtLogin) {
        std::fputs("UiHost: the onboarding was needed before setOnboardingInputs and setPreferencesInputs\n",
                   stderr);
        std::abort();
    }
}

LocationService& UiHost::location()
{
    requireOnboardingInputs();
    return *m_location;
}

std::unique_ptr<QQuickView> UiHost::createView(const QString& path, const QVariantMap& initialProperties)
{
    auto view = std::make_unique<QQuickView>(&engine(), nullptr);
    view->setInitialProperties(initialProperties);
    view->setSource(viewUrl(path));
    if (view->status() != QQuickView::Ready || !view->rootObject()) {
        for (const auto& error : view->errors())
            std::fprintf(stderr, "%s\n", error.toString().toLocal8Bit().constData());
        return nullptr;
    }
    return view;
}

QUrl UiHost::viewUrl(const QString& path)
{
    return QUrl(QStringLiteral("qrc:/qt/qml/Quilo/qml/") + path);
}

QString UiHost::importPath()
{
    return QStringLiteral("qrc:/qt/qml");
}

} // namespace quilo

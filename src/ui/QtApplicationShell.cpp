// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/QtApplicationShell.h"

#include "app/ProductInfo.h"
#include "ui/AboutModel.h"
#include "ui/BreakStatisticsModel.h"
#include "ui/FeedbackModel.h"
#include "ui/LaunchAtLoginModel.h"
#include "ui/OnboardingModel.h"
#include "ui/QtAppWindow.h"
#include "ui/QtPopover.h"
#include "ui/QtStatusItem.h"
#include "ui/SettingsModel.h"
#include "ui/UiHost.h"
#include "ui/UpdatesModel.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSystemTrayIcon>

namespace quilo {

namespace {

// A click on the tray icon while the popover is open first takes the focus from the popover,
// which closes it; the click itself arrives just after. Within this window of time the click
// counts as the one that closed the popover, not as a request to open it again.
constexpr qint64 focusCloseClickMs = 400;

} // namespace

QtApplicationShell::QtApplicationShell(UiHost& host) : m_host(host)
{
    // The tray is the only permanent surface: closing the last window must not quit.
    QGuiApplication::setQuitOnLastWindowClosed(false);
}

QtApplicationShell::~QtApplicationShell() = default;

std::unique_ptr<StatusItem> QtApplicationShell::createStatusItem()
{
    // Our own check first: Qt's is made once per process (see TrayWatch).
    if (!m_trayWatch.trayAvailable() || !QSystemTrayIcon::isSystemTrayAvailable())
        return nullptr;
    auto item = std::make_unique<QtStatusItem>([this] { return clickClosesPopover(); });
    m_statusItem = item.get();
    return item;
}

Subscription QtApplicationShell::onTrayAvailable(std::function<void()> observer)
{
    return m_trayWatch.onTrayAppeared(std::move(observer));
}

std::unique_ptr<Popover> QtApplicationShell::createPopover(double width, double height)
{
    QtPopover::Hooks hooks;
    hooks.trayGeometry = [this]() -> std::optional<Rect> {
        return m_statusItem ? m_statusItem->geometry() : std::nullopt;
    };
    hooks.actions.showPreferences = [this] { showPreferences(); };
    hooks.actions.quit = [this] { requestTermination(); };
    hooks.actions.grayscaleAvailable = [this] { return m_host.grayscaleAvailable(); };
    hooks.closedByFocusLoss = [this] { m_sinceFocusClose.start(); };
    hooks.asWindow = [this] { return m_statusItem == nullptr; };
    return std::make_unique<QtPopover>(m_host, width, height, std::move(hooks));
}

std::unique_ptr<Window> QtApplicationShell::createOnboardingWindow(const WindowOptions& options,
                                                                   std::function<void()> onComplete,
                                                                   std::function<void()> onClosed)
{
    auto* model = new OnboardingModel({m_host.settings(), m_host.location(), m_host.reduceMotion()},
                                      std::move(onComplete));
    auto* launchAtLogin = new LaunchAtLoginModel(m_host.launchAtLoginService());
    QVariantMap properties{{QStringLiteral("settings"), QVariant::fromValue(&m_host.settingsModel())},
                           {QStringLiteral("model"), QVariant::fromValue(model)},
                           {QStringLiteral("launchAtLogin"), QVariant::fromValue(launchAtLogin)}};
    auto window = std::make_unique<QtAppWindow>(m_host, options, QStringLiteral("Onboarding/OnboardingView.qml"),
                                                properties, std::vector<QObject*>{model, launchAtLogin},
                                                std::move(onClosed));
    m_onboardingView = window->view();
    return window;
}

void QtApplicationShell::showPreferences()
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
    // The onboarding floats above ordinary windows; opened beside it, the preferences float
    // too, or they would open behind it.
    if (m_onboardingView && m_onboardingView->isVisible())
        options.level = windowLevel::floating;
    auto* launchAtLogin = new LaunchAtLoginModel(m_host.launchAtLoginService());
    auto* statistics = new BreakStatisticsModel(m_host.breakStatistics());
    auto* about = new AboutModel(m_host.workspace());
    auto* feedback = new FeedbackModel(m_host.httpClient(), product::webServiceUrl);
    const QVariantMap properties{
        {QStringLiteral("settings"), QVariant::fromValue(&m_host.settingsModel())},
        {QStringLiteral("launchAtLogin"), QVariant::fromValue(launchAtLogin)},
        {QStringLiteral("statistics"), QVariant::fromValue(statistics)},
        {QStringLiteral("about"), QVariant::fromValue(about)},
        {QStringLiteral("updates"), QVariant::fromValue(&m_host.updatesModel())},
        {QStringLiteral("feedback"), QVariant::fromValue(feedback)},
    };
    m_preferences = std::make_unique<QtAppWindow>(
        m_host, options, QStringLiteral("Preferences/PreferencesView.qml"), properties,
        std::vector<QObject*>{launchAtLogin, statistics, about, feedback});
    m_preferences->show();
}

void QtApplicationShell::requestTermination()
{
    if (auto* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
}

bool QtApplicationShell::clickClosesPopover()
{
    const bool closed = m_sinceFocusClose.isValid() && m_sinceFocusClose.elapsed() < focusCloseClickMs;
    m_sinceFocusClose.invalidate();
    return closed;
}

} // namespace quilo

// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/QtApplicationShell.h"

#include "ui/DeferredPopover.h"
#include "ui/QtStatusItem.h"
#include "ui/UiHost.h"
#include "ui/Views.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSystemTrayIcon>

namespace quilo {

namespace {

// A click on the tray icon while the popover is open first takes the focus from the popover,
// which closes it; the click itself arrives just after. Within this window of time the click
// counts as the one that closed the popover, not as a request to open it again.
constexpr qint64 focusCloseClickMs = 400;

// What the application gets for a window when the views cannot be loaded: it never shows.
class NoWindow : public Window {
public:
    void show() override {}
    void close() override {}
};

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
    PopoverHooks hooks;
    hooks.trayGeometry = [this]() -> std::optional<Rect> {
        return m_statusItem ? m_statusItem->geometry() : std::nullopt;
    };
    hooks.actions.showPreferences = [this] { showPreferences(); };
    hooks.actions.quit = [this] { requestTermination(); };
    hooks.actions.grayscaleAvailable = [this] { return m_host.grayscaleAvailable(); };
    hooks.closedByFocusLoss = [this] { m_sinceFocusClose.start(); };
    hooks.asWindow = [this] { return m_statusItem == nullptr; };
    // Made at launch; the real popover (and Qt Quick) only at its first showing.
    return std::make_unique<DeferredPopover>(m_host, width, height, std::move(hooks));
}

std::unique_ptr<Window> QtApplicationShell::createOnboardingWindow(const WindowOptions& options,
                                                                   std::function<void()> onComplete,
                                                                   std::function<void()> onClosed)
{
    Views* views = m_host.views();
    if (!views)
        return std::make_unique<NoWindow>();
    return views->createOnboardingWindow(options, std::move(onComplete), std::move(onClosed));
}

void QtApplicationShell::showPreferences()
{
    if (Views* views = m_host.views())
        // The onboarding floats above ordinary windows; opened beside it, the preferences float
        // too, or they would open behind it.
        views->showPreferences(views->onboardingOpen());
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

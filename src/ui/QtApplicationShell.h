// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Platform.h"
#include "ui/TrayWatch.h"

#include <QElapsedTimer>
#include <QPointer>

#include <memory>

namespace quilo {

class QtStatusItem;
class UiHost;

// The application's own surfaces with Qt: the tray item (QSystemTrayIcon), the popover, the
// onboarding window and the preferences window. Needs a QApplication (QSystemTrayIcon is a
// Qt Widgets class, and its XEmbed fallback a widget). The windows are made through `host`,
// which loads them (and Qt Quick) only when the first of them opens.
class QtApplicationShell : public ApplicationShell {
public:
    explicit QtApplicationShell(UiHost& host);
    ~QtApplicationShell() override;

    // Null when the desktop has neither a StatusNotifierItem host nor an XEmbed tray.
    std::unique_ptr<StatusItem> createStatusItem() override;
    // A StatusNotifierWatcher that appears on the session bus (an XEmbed tray that appears
    // later is found at the next start only).
    Subscription onTrayAvailable(std::function<void()> observer) override;
    std::unique_ptr<Popover> createPopover(double width, double height) override;
    std::unique_ptr<Window> createOnboardingWindow(const WindowOptions& options, std::function<void()> onComplete,
                                                   std::function<void()> onClosed) override;
    // Brings an open preferences window to the front; otherwise opens a new one, on General.
    void showPreferences() override;
    // Leaves the event loop one turn later; the termination sequence runs after exec returns.
    void requestTermination() override;


private:
    bool clickClosesPopover();

    UiHost& m_host;
    QPointer<QtStatusItem> m_statusItem;
    QElapsedTimer m_sinceFocusClose;
    TrayWatch m_trayWatch;
};

} // namespace quilo

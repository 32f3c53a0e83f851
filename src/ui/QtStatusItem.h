// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/Signal.h"
#include "platform/Platform.h"

#include <QObject>
#include <QRect>
#include <QString>
#include <QSystemTrayIcon>

#include <functional>
#include <optional>

namespace quilo {

// The tray item over QSystemTrayIcon: a StatusNotifierItem where the desktop has a watcher
// and host, an XEmbed icon where it has a classic tray.
//
// The icon carries the name of the installed symbolic icon (app.quilo.Quilo-symbolic), which a
// StatusNotifierItem host finds and recolours to its panel, and pixmaps for every other host
// and for XEmbed trays. The pixmaps are drawn in the tray's own foreground where it gives one
// (_NET_SYSTEM_TRAY_COLORS), else in black or white against the panel's background (the
// commonest colour of the dock window under the icon), else in the palette's text colour;
// drawn again once the tray has placed the icon and whenever the palette changes.
//
// A StatusNotifierWatcher that restarts (a panel restarted) is followed by Qt itself: the
// item registers with the new watcher as soon as it appears on the bus. Qt chooses between
// StatusNotifierItem and XEmbed once per process, when the first item is made; an item made
// while no tray existed does not exist at all (see QtApplicationShell::createStatusItem).
class QtStatusItem : public QObject, public StatusItem {
    Q_OBJECT

public:
    // `ignoreClick` is asked at each click; true drops it (the click that already closed the
    // popover by taking its focus).
    explicit QtStatusItem(std::function<bool()> ignoreClick = {});
    ~QtStatusItem() override;

    bool setImage(const std::string& symbolName, const std::string& accessibilityDescription) override;
    [[nodiscard]] Subscription onClicked(std::function<void()> observer) override;

    // The icon's place on screen, when the tray tells it (XEmbed does; StatusNotifierItem
    // hosts do not).
    std::optional<Rect> geometry() const;
    // The symbol shown now; empty without an image.
    QString symbol() const { return m_symbol; }
    QIcon icon() const { return m_tray.icon(); }
    // The colour the pixmaps are drawn in now.
    QColor iconColor() const { return m_color; }
    QString accessibleName() const { return m_tray.toolTip(); }

    // Delivers a click as the tray would (the tray's own activation calls this too).
    void activate(QSystemTrayIcon::ActivationReason reason);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void redraw();
    QColor chooseColor() const;

    QSystemTrayIcon m_tray;
    QString m_symbol;
    QColor m_color;
    std::function<bool()> m_ignoreClick;
    Signal<> m_clicked;
};

} // namespace quilo

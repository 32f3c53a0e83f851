// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/QtStatusItem.h"

#include "ui/PanelColors.h"
#include "ui/SymbolImages.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QTimer>

// Last: Xlib's macros (Bool, Status, None) would break the Qt headers above.
#include <X11/Xlib.h>

namespace quilo {

namespace {

QColor panelTextColor()
{
    return QGuiApplication::palette().color(QPalette::Active, QPalette::WindowText);
}

} // namespace

QtStatusItem::QtStatusItem(std::function<bool()> ignoreClick) : m_ignoreClick(std::move(ignoreClick))
{
    connect(&m_tray, &QSystemTrayIcon::activated, this, &QtStatusItem::activate);
    if (qApp)
        qApp->installEventFilter(this);
}

QtStatusItem::~QtStatusItem()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

bool QtStatusItem::setImage(const std::string& symbolName, const std::string& accessibilityDescription)
{
    // StatusNotifierItem hosts show the tool tip as the item's name, XEmbed trays as its tip.
    m_tray.setToolTip(QString::fromStdString(accessibilityDescription));
    const QString name = QString::fromStdString(symbolName);
    if (!hasSymbol(name)) {
        m_symbol.clear();
        m_tray.setIcon(QIcon());
        return false;
    }
    m_symbol = name;
    redraw();
    if (!m_tray.isVisible()) {
        m_tray.show();
        // An XEmbed tray tells where the icon is only once it has embedded it.
        QTimer::singleShot(1000, this, [this] {
            if (!m_symbol.isEmpty())
                redraw();
        });
    }
    return true;
}

Subscription QtStatusItem::onClicked(std::function<void()> observer)
{
    return m_clicked.connect([observer = std::move(observer)] { observer(); });
}

std::optional<Rect> QtStatusItem::geometry() const
{
    const QRect r = m_tray.geometry();
    if (r.isEmpty())
        return std::nullopt;
    return Rect{static_cast<double>(r.x()), static_cast<double>(r.y()), static_cast<double>(r.width()),
                static_cast<double>(r.height())};
}

void QtStatusItem::activate(QSystemTrayIcon::ActivationReason reason)
{
    // A left click (StatusNotifierItem: Activate). The context-menu click is the panel's.
    if (reason != QSystemTrayIcon::Trigger)
        return;
    if (m_ignoreClick && m_ignoreClick())
        return;
    m_clicked.notify();
}

bool QtStatusItem::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange && !m_symbol.isEmpty())
        redraw();
    return QObject::eventFilter(watched, event);
}

QColor QtStatusItem::chooseColor() const
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display)
        return panelTextColor();
    std::optional<QRect> icon;
    const QRect logical = m_tray.geometry();
    if (!logical.isEmpty()) {
        const QScreen* screen = QGuiApplication::screenAt(logical.center());
        const qreal ratio = screen ? screen->devicePixelRatio() : qGuiApp->devicePixelRatio();
        icon = QRect(logical.topLeft() * ratio, logical.size() * ratio);
    }
    return trayIconColor(readPanelColors(display, icon), panelTextColor());
}

void QtStatusItem::redraw()
{
    m_color = chooseColor();
    m_tray.setIcon(traySymbolIcon(m_symbol, m_color));
}

} // namespace quilo

// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/QtPopover.h"

#include "ui/BreakTimerModel.h"
#include "ui/SettingsModel.h"
#include "ui/QuickViews.h"
#include "ui/UiHost.h"
#include "ui/X11Desktop.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>

namespace quilo {

QtPopover::QtPopover(QuickViews& host, double width, double height, Hooks hooks)
    : m_host(host), m_width(width), m_height(height), m_hooks(std::move(hooks))
{
}

QtPopover::~QtPopover() { destroyView(); }

bool QtPopover::isShown() const { return m_shown; }

void QtPopover::show()
{
    destroyView();
    // Owned by the view, so that it goes exactly when the view that binds to it goes.
    auto model = std::make_unique<PopoverModel>(m_host.host().updater(), m_hooks.actions);
    QVariantMap properties{
        {QStringLiteral("settings"), QVariant::fromValue(&m_host.settingsModel())},
        {QStringLiteral("breakTimer"), QVariant::fromValue(&m_host.breakTimerModel())},
        {QStringLiteral("popover"), QVariant::fromValue(model.get())},
    };
    m_view = m_host.createView(QStringLiteral("Popover/PopoverContentView.qml"), properties);
    if (!m_view)
        return;
    m_breakStatusShown = m_host.breakTimerModel().show();
    model.release()->setParent(m_view.get());
    m_windowed = m_hooks.asWindow && m_hooks.asWindow();
    m_view->setTitle(QStringLiteral("Quilo"));
    m_view->setFlags(m_windowed ? Qt::Window : Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    m_view->setResizeMode(QQuickView::SizeViewToRootObject);
    m_view->installEventFilter(this);
    if (auto* root = m_view->rootObject()) {
        root->setWidth(m_width);
        if (root->height() <= 0)
            root->setHeight(m_height);
    }
    m_anchor = m_hooks.trayGeometry ? m_hooks.trayGeometry() : std::nullopt;
    const QPoint pointer = QCursor::pos();
    m_pointer = Point{static_cast<double>(pointer.x()), static_cast<double>(pointer.y())};
    place();
    connect(m_view.get(), &QWindow::heightChanged, this, &QtPopover::place);
    if (m_windowed) {
        // Its close button hides it: that is the close.
        connect(m_view.get(), &QWindow::visibleChanged, this, [this](bool visible) {
            if (!visible)
                close();
        });
    } else {
        connect(m_view.get(), &QWindow::activeChanged, this, &QtPopover::onActiveChanged);
        skipTaskbar(*m_view);
    }
    m_shown = true;
    m_wasActive = false;
    m_view->show();
    m_view->raise();
    m_view->requestActivate();
}

void QtPopover::close()
{
    if (!m_shown)
        return;
    m_shown = false;
    destroyView();
}

bool QtPopover::eventFilter(QObject* watched, QEvent* event)
{
    if (m_view && watched == m_view.get() && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void QtPopover::place()
{
    if (!m_view)
        return;
    const QPoint probe = m_anchor ? QPoint(static_cast<int>(m_anchor->x), static_cast<int>(m_anchor->y))
                                  : QPoint(static_cast<int>(m_pointer.x), static_cast<int>(m_pointer.y));
    // The window opens on the primary screen, the popover on the screen of the icon or pointer.
    QScreen* screen = m_windowed ? nullptr : QGuiApplication::screenAt(probe);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // The work area: the screen without the panels.
    const QRect area = screen ? workArea(*screen) : QRect(0, 0, 1024, 768);
    if (m_windowed) {
        // Centred when it opens; afterwards it stays where the user puts it.
        if (!m_view->isVisible())
            m_view->setPosition(area.center() - QPoint(m_view->width() / 2, m_view->height() / 2));
        return;
    }
    const double height = m_view->height() > 0 ? m_view->height() : m_height;
    const Rect frame = popoverFrame(m_anchor, m_pointer, m_width, height,
                                    Rect{static_cast<double>(area.x()), static_cast<double>(area.y()),
                                         static_cast<double>(area.width()), static_cast<double>(area.height())});
    m_view->setPosition(static_cast<int>(frame.x), static_cast<int>(frame.y));
}

void QtPopover::onActiveChanged()
{
    if (!m_view || !m_shown)
        return;
    if (m_view->isActive()) {
        m_wasActive = true;
        return;
    }
    if (!m_wasActive)
        return;
    m_shown = false;
    destroyView();
    if (m_hooks.closedByFocusLoss)
        m_hooks.closedByFocusLoss();
}

void QtPopover::destroyView()
{
    m_breakStatusShown.cancel();
    if (m_view) {
        m_view->disconnect(this);
        m_view->hide();
        // The view may be inside its own event delivery (a click on a button that closes the
        // popover): delete it once that has returned.
        m_view.release()->deleteLater();
    }
}

} // namespace quilo

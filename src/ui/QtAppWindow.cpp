// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/QtAppWindow.h"

#include "ui/QuickViews.h"
#include "ui/X11Desktop.h"

#include <QGuiApplication>
#include <QQuickView>
#include <QEvent>
#include <QScreen>
#include <QTimer>

#include <algorithm>

namespace quilo {

namespace {

// Room left in the work area for the window manager's frame: the title bar above the content
// and a border below.
constexpr int frameTop = 32;
constexpr int frameBottom = 8;
constexpr int frameSides = 8;

} // namespace

QtAppWindow::QtAppWindow(QuickViews& host, const WindowOptions& options, const QString& viewPath,
                         const QVariantMap& initialProperties, std::vector<QObject*> owned,
                         std::function<void()> onClosed)
    : m_options(options), m_onClosed(std::move(onClosed)), m_view(host.createView(viewPath, initialProperties))
{
    for (QObject* object : owned)
        object->setParent(m_view ? static_cast<QObject*>(m_view.get()) : this);
    if (!m_view)
        return;
    m_view->setTitle(QString::fromStdString(options.title));
    m_view->setResizeMode(QQuickView::SizeRootObjectToView);
    const QSize size(static_cast<int>(options.width), static_cast<int>(options.height));
    m_view->resize(size);
    m_view->setMinimumSize(size);
    Qt::WindowFlags flags = Qt::Window;
    if (options.level >= windowLevel::floating)
        flags |= Qt::WindowStaysOnTopHint;
    if (!options.closable)
        flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint;
    m_view->setFlags(flags);
    m_view->installEventFilter(this);
}

QtAppWindow::~QtAppWindow()
{
    if (m_view) {
        m_view->hide();
        // Destroying the window from inside one of its own clicks (the onboarding's Finish)
        // must wait until that delivery has returned.
        m_view.release()->deleteLater();
    }
}

void QtAppWindow::show()
{
    if (!m_view)
        return;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen && !m_view->isVisible()) {
        // Never taller or wider than the work area with its frame (a large scale factor makes
        // the same points many more pixels): the content follows the window's size.
        const QRect area = workArea(*screen);
        const QSize room(std::max(1, area.width() - 2 * frameSides),
                         std::max(1, area.height() - frameTop - frameBottom));
        const QSize wanted(static_cast<int>(m_options.width), static_cast<int>(m_options.height));
        const QSize size = wanted.boundedTo(room);
        m_view->setMinimumSize(size);
        m_view->resize(size);
        if (m_options.centred) {
            const int x = area.x() + (area.width() - size.width()) / 2;
            const int y = area.y() + frameTop + (room.height() - size.height()) / 2;
            m_view->setPosition(x, y);
        }
    }
    m_view->show();
    m_view->raise();
    m_view->requestActivate();
}

void QtAppWindow::close()
{
    if (m_view)
        m_view->hide();
}

bool QtAppWindow::eventFilter(QObject* watched, QEvent* event)
{
    // A close request comes only from outside (hide() sends none); the window then hides.
    if (watched == m_view.get() && event->type() == QEvent::Close && m_onClosed && m_view->isVisible()) {
        QTimer::singleShot(0, this, [this] {
            if (m_onClosed)
                m_onClosed();
        });
    }
    return QObject::eventFilter(watched, event);
}

bool QtAppWindow::isVisible() const { return m_view && m_view->isVisible(); }

} // namespace quilo

// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/QtAppWindow.h"

#include "ui/UiHost.h"

#include <QGuiApplication>
#include <QQuickView>
#include <QScreen>

namespace quilo {

QtAppWindow::QtAppWindow(UiHost& host, const WindowOptions& options, const QString& viewPath,
                         const QVariantMap& initialProperties, std::vector<QObject*> owned)
    : m_options(options), m_view(host.createView(viewPath, initialProperties))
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
    if (m_options.centred && !m_view->isVisible()) {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            m_view->setPosition(area.center() - QPoint(m_view->width() / 2, m_view->height() / 2));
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

bool QtAppWindow::isVisible() const { return m_view && m_view->isVisible(); }

} // namespace quilo

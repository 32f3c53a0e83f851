// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/QtScreens.h"

#include "ui/UiHost.h"
#include "ui/Views.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

#include <algorithm>

namespace quilo {

int keyCodeFromQtKey(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Space:
        return keyCode::space;
    case Qt::Key_MonBrightnessUp:
        return keyCode::brightnessUp;
    case Qt::Key_MonBrightnessDown:
        return keyCode::brightnessDown;
    default:
        return qtKey + 0x10000000;
    }
}

QtScreens::QtScreens(UiHost& host) : m_host(host) {}

QtScreens::~QtScreens()
{
    *m_alive = false;
    if (m_filterInstalled && qApp)
        qApp->removeEventFilter(this);
}

std::vector<Screen> QtScreens::screens() const
{
    std::vector<Screen> result;
    QList<QScreen*> all = QGuiApplication::screens();
    QScreen* primary = QGuiApplication::primaryScreen();
    std::stable_partition(all.begin(), all.end(), [primary](QScreen* s) { return s == primary; });
    for (QScreen* screen : all) {
        const QRect g = screen->geometry();
        result.push_back(Screen{screen->name().toStdString(),
                                Rect{static_cast<double>(g.x()), static_cast<double>(g.y()),
                                     static_cast<double>(g.width()), static_cast<double>(g.height())}});
    }
    return result;
}

std::unique_ptr<OverlayWindow> QtScreens::createOverlayWindow(const Rect& frame, int level, OverlayContent content)
{
    Views* views = m_host.views();
    return views ? views->createOverlayWindow(frame, level, std::move(content)) : nullptr;
}

Subscription QtScreens::addLocalKeyDownMonitor(std::function<bool(const KeyEvent&)> handler)
{
    auto monitor = std::make_shared<Monitor>(Monitor{std::move(handler), true});
    m_monitors->push_back(monitor);
    updateFilter();
    std::weak_ptr<Monitors> monitors = m_monitors;
    std::weak_ptr<Monitor> weakMonitor = monitor;
    std::weak_ptr<bool> alive = m_alive;
    return Subscription([this, monitors, weakMonitor, alive] {
        auto m = weakMonitor.lock();
        if (!m)
            return;
        m->alive = false;
        if (auto list = monitors.lock())
            std::erase(*list, m);
        if (auto a = alive.lock(); a && *a)
            updateFilter();
    });
}

void QtScreens::updateFilter()
{
    if (!qApp)
        return;
    const bool wanted = !m_monitors->empty();
    if (wanted && !m_filterInstalled)
        qApp->installEventFilter(this);
    else if (!wanted && m_filterInstalled)
        qApp->removeEventFilter(this);
    m_filterInstalled = wanted;
}

bool QtScreens::eventFilter(QObject* watched, QEvent* event)
{
    // A key press reaches the window first and then, inside it, the focused item: look at it
    // once, at the window.
    if (event->type() != QEvent::KeyPress || !watched->isWindowType())
        return QObject::eventFilter(watched, event);
    const KeyEvent key{keyCodeFromQtKey(static_cast<QKeyEvent*>(event)->key())};
    // A monitor may add or remove monitors: walk a snapshot, skipping the removed.
    const Monitors snapshot = *m_monitors;
    for (const auto& monitor : snapshot) {
        if (monitor->alive && monitor->handler(key))
            return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace quilo

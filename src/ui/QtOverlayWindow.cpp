// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/QtOverlayWindow.h"

#include "ui/BreakTimerModel.h"
#include "ui/OverlayActions.h"
#include "ui/SettingsModel.h"
#include "ui/QuickViews.h"
#include "ui/UiHost.h"
#include "ui/X11Desktop.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QSurfaceFormat>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quilo {

QEasingCurve easingCurve(TimingFunction timing)
{
    const auto bezier = [](double x1, double y1, double x2, double y2) {
        QEasingCurve curve(QEasingCurve::BezierSpline);
        curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
        return curve;
    };
    switch (timing) {
    case TimingFunction::linear:
        break;
    case TimingFunction::easeIn:
        return bezier(0.42, 0, 1, 1);
    case TimingFunction::easeOut:
        return bezier(0, 0, 0.58, 1);
    case TimingFunction::easeInEaseOut:
        return bezier(0.42, 0, 0.58, 1);
    }
    return QEasingCurve(QEasingCurve::Linear);
}

QtOverlayWindow::QtOverlayWindow(QuickViews& host, const Rect& frame, int level, OverlayContent content)
{
    const bool translucent = compositingManagerRunning();
    if (!translucent) {
        static bool told = false;
        if (!told)
            std::fputs("quilo: no compositing manager runs: break overlays are opaque black\n", stderr);
        told = true;
    }
    auto actions = std::make_unique<OverlayActions>(std::move(content.onSkip), std::move(content.onSnooze));
    QVariantMap properties{
        {QStringLiteral("breakTimer"), QVariant::fromValue(&host.breakTimerModel())},
        {QStringLiteral("settings"), QVariant::fromValue(&host.settingsModel())},
        {QStringLiteral("actions"), QVariant::fromValue(actions.get())},
        {QStringLiteral("translucent"), translucent},
        {QStringLiteral("reduceMotion"), host.host().reduceMotion().get()},
    };
    m_view = host.createView(QStringLiteral("Overlay/BreakOverlayView.qml"), properties);
    if (!m_view)
        return;
    actions.release()->setParent(m_view.get());
    m_ringShown = host.breakTimerModel().show();
    // The desktop may ask for less motion while a break runs.
    m_reduceMotion = host.host().reduceMotion().changes([root = QPointer<QQuickItem>(m_view->rootObject())](bool reduce) {
        if (root)
            root->setProperty("reduceMotion", reduce);
    });

    Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint;
    if (level >= windowLevel::screenSaver)
        flags |= Qt::X11BypassWindowManagerHint | Qt::WindowStaysOnTopHint;
    else if (level >= windowLevel::floating)
        flags |= Qt::WindowStaysOnTopHint;
    m_view->setFlags(flags);
    if (translucent) {
        QSurfaceFormat format = m_view->format();
        format.setAlphaBufferSize(8);
        m_view->setFormat(format);
        m_view->setColor(Qt::transparent);
    } else {
        m_view->setColor(Qt::black);
    }
    m_view->setResizeMode(QQuickView::SizeRootObjectToView);
    const QRect geometry(static_cast<int>(std::lround(frame.x)), static_cast<int>(std::lround(frame.y)),
                         static_cast<int>(std::lround(frame.width)), static_cast<int>(std::lround(frame.height)));
    // On Wayland a client cannot place its windows: the overlay asks to be full screen on the
    // output whose frame it was given, and the compositor puts it there.
    m_fullScreenOnly = QGuiApplication::platformName().startsWith(QStringLiteral("wayland"));
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen->geometry() == geometry) {
            m_view->setScreen(screen);
            break;
        }
    }
    m_view->setGeometry(geometry);
    applyOpacity(1.0);
}

QtOverlayWindow::~QtOverlayWindow()
{
    stopFade();
    if (m_view) {
        m_view->hide();
        // Possibly inside one of the window's own deliveries (a Skip click ends the break,
        // which destroys this window): delete the view once that has returned.
        m_view.release()->deleteLater();
    }
}

void QtOverlayWindow::show()
{
    if (!m_view)
        return;
    if (m_fullScreenOnly)
        m_view->showFullScreen();
    else
        m_view->show();
    m_view->raise();
    m_view->requestActivate();
}

void QtOverlayWindow::close()
{
    if (m_view)
        m_view->hide();
}

double QtOverlayWindow::alpha() const { return m_view ? m_alpha : 0.0; }

void QtOverlayWindow::setAlpha(double alpha)
{
    stopFade();
    if (m_view)
        applyOpacity(std::clamp(alpha, 0.0, 1.0));
}

void QtOverlayWindow::animateAlpha(double alpha, double duration, TimingFunction timing,
                                   std::function<void()> completion)
{
    stopFade();
    const quint64 generation = m_fadeGeneration;
    const double target = std::clamp(alpha, 0.0, 1.0);
    const auto finish = [this, generation, completion = std::move(completion)] {
        // Always a later turn than animateAlpha, and nothing once replaced or destroyed.
        QMetaObject::invokeMethod(
            this,
            [this, generation, completion] {
                if (generation != m_fadeGeneration)
                    return;
                if (completion)
                    completion();
            },
            Qt::QueuedConnection);
    };
    if (!m_view || !(duration > 0)) {
        if (m_view)
            applyOpacity(target);
        finish();
        return;
    }
    auto* fade = new QVariantAnimation(this);
    fade->setStartValue(m_alpha);
    fade->setEndValue(target);
    fade->setDuration(static_cast<int>(std::lround(duration * 1000)));
    fade->setEasingCurve(easingCurve(timing));
    connect(fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        if (m_view)
            applyOpacity(value.toDouble());
    });
    connect(fade, &QVariantAnimation::finished, this, finish);
    m_fade = fade;
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void QtOverlayWindow::applyOpacity(double alpha)
{
    m_alpha = alpha;
    // Wayland has no window opacity for clients (Qt warns at every step): the fade then only
    // keeps its timing, and the view's own translucent black shows at once.
    if (!m_fullScreenOnly)
        m_view->setOpacity(alpha);
}

void QtOverlayWindow::stopFade()
{
    ++m_fadeGeneration;
    if (m_fade) {
        // Disconnect first: stopping would otherwise report the fade as finished.
        m_fade->disconnect(this);
        m_fade->stop();
        m_fade = nullptr;
    }
}

} // namespace quilo

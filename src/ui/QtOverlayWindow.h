// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/Signal.h"
#include "platform/Platform.h"

#include <QEasingCurve>
#include <QObject>
#include <QPointer>
#include <QVariantAnimation>

#include <functional>
#include <memory>

class QQuickView;

namespace quilo {

class QuickViews;

// The timing functions as Qt easing curves: the standard cubic Béziers (ease-in 0.42/0/1/1,
// ease-out 0/0/0.58/1, ease-in-ease-out 0.42/0/0.58/1).
QEasingCurve easingCurve(TimingFunction timing);

// A break overlay: a frameless, translucent window exactly over one screen's frame, showing
// BreakOverlayView.qml. At the screen-saver level it bypasses the window manager
// (override-redirect on X11), which puts it above panels, docks and full-screen windows on
// every virtual desktop; Qt still gives it the keyboard focus directly when shown. At lower
// levels it is a managed frameless window, kept on top from the floating level up.
//
// Where a compositing manager runs, the window has an alpha channel (an ARGB visual on X11)
// and the view's veil is translucent; without one an ARGB window would show whatever the
// screen held, so the window is opaque and the veil solid black, said once on standard error.
// Opacity is the window's (on X11 _NET_WM_WINDOW_OPACITY, which a compositor draws; without
// one the window shows at full opacity).
class QtOverlayWindow : public QObject, public OverlayWindow {
    Q_OBJECT

public:
    QtOverlayWindow(QuickViews& host, const Rect& frame, int level, OverlayContent content);
    ~QtOverlayWindow() override;

    void show() override;
    void close() override;
    void setAlpha(double alpha) override;
    void animateAlpha(double alpha, double duration, TimingFunction timing,
                      std::function<void()> completion) override;

    double alpha() const;
    QQuickView* view() const { return m_view.get(); }

private:
    void applyOpacity(double alpha);
    void stopFade();

    std::unique_ptr<QQuickView> m_view;
    bool m_fullScreenOnly = false; // Wayland: shown full screen on its output
    double m_alpha = 1.0;
    Subscription m_reduceMotion;
    // Keeps the ring to the second while the window exists.
    Subscription m_ringShown;
    QPointer<QVariantAnimation> m_fade; // deletes itself when stopped
    // Counts fades, so that a completion queued for a replaced fade does nothing.
    quint64 m_fadeGeneration = 0;
};

} // namespace quilo

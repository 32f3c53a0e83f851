// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the popover and the windows need to know of an X11 desktop beyond what Qt tells.

#include <QRect>

class QScreen;
class QWindow;

namespace quilo {

// Asks the window manager to leave `window` out of the taskbar and the pager
// (_NET_WM_STATE_SKIP_TASKBAR, _NET_WM_STATE_SKIP_PAGER): the popover belongs to the tray icon,
// not to the list of open windows. Call it between create() and show(): the states of an
// unmapped window are the client's to set, and Qt keeps the ones it finds when it maps the
// window. Does nothing outside X11.
void skipTaskbar(QWindow& window);

// Whether a compositing manager draws the windows (it owns _NET_WM_CM_S<screen>), so that a
// window's translucency and opacity show. True off X11: every Wayland compositor composites,
// and the offscreen platform draws what it is given.
bool compositingManagerRunning();

// The part of `screen` that panels leave free, in Qt's (scaled) coordinates: the current
// desktop's _NET_WORKAREA within the screen. Qt ignores _NET_WORKAREA once there is more than
// one monitor (it is one rectangle for all of them), so a panel on a multi-monitor desktop
// would be covered. The screen's available geometry off X11 or where the window manager
// publishes no work area.
QRect workArea(const QScreen& screen);

} // namespace quilo

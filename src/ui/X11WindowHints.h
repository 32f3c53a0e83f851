// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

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

} // namespace quilo

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/session/Session.h"

namespace quilo {

// Whether the compositor WAYLAND_DISPLAY names accepts a connection; empty when it does, else
// the line to print.
std::string checkWaylandReachable();

// A wlroots-style Wayland session (sway, Hyprland, river, labwc, Wayfire): a connection of its
// own to the compositor with its outputs, gamma over wlr-gamma-control (the compositor
// restores an output's ramps when Quilo goes, so no guardian runs), the workspace over
// wlr-foreign-toplevel-management, idle time over ext-idle-notify-v1 (or KWin's older
// org_kde_kwin_idle), no colour filter and no key tap (Wayland has neither for clients).
std::unique_ptr<Session> makeWlrootsSession(RunLoop& loop, std::string& whyNot);

} // namespace quilo

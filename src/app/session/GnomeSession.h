// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/session/Session.h"

namespace quilo {

// Whether the GNOME session can be reached before Qt starts: the compositor WAYLAND_DISPLAY
// names accepts a connection (unless QT_QPA_PLATFORM names a platform other than Wayland).
// Empty when it does, else the line to print.
std::string checkGnomeReachable();

// GNOME on Wayland (Mutter): displays and gamma through Mutter's display configuration on the
// session bus, in step with GNOME's Night Light, with the guardian beside it (Mutter keeps a
// client's tables after the client dies); idle time from Mutter's idle monitor; no colour
// filter, no key tap and a workspace without a frontmost application (Mutter gives ordinary
// clients none of them).
std::unique_ptr<Session> makeGnomeSession(RunLoop& loop, int instanceLockFd, std::string& whyNot);

} // namespace quilo

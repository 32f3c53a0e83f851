// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/session/Session.h"

namespace quilo {

// Whether the X server DISPLAY names accepts a connection; empty when it does, else the line
// to print.
std::string checkX11Reachable();

// The X11 session: one Xlib connection with RandR displays and gamma (with the guardian beside
// it when `quilo-guardian` sits next to the executable, holding a copy of `instanceLockFd`), the
// CTM colour filter, XInput2 keys and the EWMH workspace.
std::unique_ptr<Session> makeX11Session(RunLoop& loop, int instanceLockFd, std::string& whyNot);

} // namespace quilo

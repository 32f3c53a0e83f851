// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/session/SessionKind.h"

namespace quilo {

// Reads the session's environment (QUILO_SESSION, WAYLAND_DISPLAY, XDG_CURRENT_DESKTOP,
// DISPLAY and, on Wayland, the compositor's globals) and chooses the kind. `option` is the
// kind --session named; it wins over QUILO_SESSION. A QUILO_SESSION naming no kind is an error.
SessionChoice detectSession(std::optional<SessionKind> option);

} // namespace quilo

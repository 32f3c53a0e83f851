// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quilo {

// The interface names of the globals the compositor at WAYLAND_DISPLAY announces, read over a
// short connection of its own (connect, one round trip, disconnect). None when no connection
// can be made. Used before anything else talks to the compositor, to tell which kind of
// compositor it is.
std::optional<std::vector<std::string>> listWaylandGlobals();

} // namespace quilo

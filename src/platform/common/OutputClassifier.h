// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

namespace quilo {

// Whether an output name (RandR's, or a Wayland compositor's) belongs to the computer's own
// panel. Drivers and compositors name outputs after the connector type (eDP-1, eDP1, LVDS-1,
// LVDS1, DSI-1); external connectors (HDMI, DP, DVI, VGA, DUMMY, ...) are not built in.
// Case-insensitive, prefix only: "DP-1" is external even though "eDP-1" contains it.
bool isBuiltInOutputName(std::string_view name);

} // namespace quilo

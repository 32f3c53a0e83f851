// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Platform.h"

#include <optional>

namespace quilo {

struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

// Where the popover goes: centred under the tray icon, or above it when the panel sits at the
// bottom of the screen and there is no room below; at the pointer when the tray gives no
// geometry (StatusNotifierItem hosts never tell where the icon is). Kept inside `available`
// (the screen's area without panels) wherever it fits.
Rect popoverFrame(const std::optional<Rect>& trayIcon, Point pointer, double width, double height,
                  const Rect& available);

} // namespace quilo

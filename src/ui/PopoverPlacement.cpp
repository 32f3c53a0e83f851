// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/PopoverPlacement.h"

#include <algorithm>

namespace quilo {

namespace {

// Keeps [start, start + length) inside [low, high) where it fits; else aligns it with `low`.
double fitted(double start, double length, double low, double high)
{
    if (length >= high - low)
        return low;
    return std::clamp(start, low, high - length);
}

} // namespace

Rect popoverFrame(const std::optional<Rect>& trayIcon, Point pointer, double width, double height,
                  const Rect& available)
{
    const Rect anchor = trayIcon && trayIcon->width > 0 && trayIcon->height > 0
                            ? *trayIcon
                            : Rect{pointer.x, pointer.y, 0, 0};
    const double bottom = available.y + available.height;
    double y = anchor.y + anchor.height;
    // A bottom panel: open upwards, like the panel's own menus.
    if (y + height > bottom && anchor.y - height >= available.y)
        y = anchor.y - height;
    const double x = anchor.x + anchor.width / 2 - width / 2;
    return Rect{fitted(x, width, available.x, available.x + available.width),
                fitted(y, height, available.y, bottom), width, height};
}

} // namespace quilo

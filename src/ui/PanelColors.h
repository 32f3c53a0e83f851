// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QRect>

#include <optional>

struct _XDisplay;

namespace quilo {

// What an X11 desktop tells about the colours around the tray icon.
struct PanelColors {
    // The foreground a classic (XEmbed) tray asks its icons to use (_NET_SYSTEM_TRAY_COLORS);
    // xfce4-panel and GNOME's trays set it, many others do not.
    std::optional<QColor> trayForeground;
    // The commonest colour of the panel (a dock window, _NET_WM_WINDOW_TYPE_DOCK) that holds
    // the icon, or of the first panel when the icon's place is not known.
    std::optional<QColor> panelBackground;
};

// Reads both from the server; `icon` is the icon's place in device pixels when the tray tells
// it. X errors (a panel that vanishes meanwhile) leave the colour out; nothing is fatal.
PanelColors readPanelColors(_XDisplay* display, std::optional<QRect> icon);

// The colour the tray symbol is drawn in: the tray's foreground where it gives one; else black
// or white, whichever stands out more against the panel; else the palette's window text.
QColor trayIconColor(const PanelColors& colors, const QColor& paletteText);

} // namespace quilo

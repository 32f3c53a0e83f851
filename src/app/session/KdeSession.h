// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/session/Session.h"

namespace quilo {

// KDE Plasma on Wayland. KWin gives programs no gamma tables, so the brightness is Plasma's own:
// every display PowerDevil's org.kde.ScreenBrightness lists (the panel, and monitors over
// DDC/CI) is driven there, and the upper half of Quilo's scale spans Plasma's whole range;
// nothing dims below Plasma's lowest level. Brightness Plasma changes on its own (keys, its
// applet) comes back as the unified brightness. The colour temperature becomes KWin's constant
// Night Light (left alone while Plasma's own schedule is on). A connection of its own to the
// compositor tells when KWin goes away and, through KWin's idle notifications, when the user
// is idle. The active window comes from a KWin script Quilo loads while it runs, reporting to
// the control interface. Eye Relief is KWin's colour-blindness correction in its monochrome mode
// where KWin has it. No key tap.
std::unique_ptr<Session> makeKdeSession(RunLoop& loop, std::string& whyNot);

// The unified brightness whose upper half gives the backlight level `level` (0.1 .. 1).
double unifiedForBacklight(float level);

} // namespace quilo

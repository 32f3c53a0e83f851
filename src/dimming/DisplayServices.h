// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Platform.h"

namespace quilo {

// The two backlight calls the brightness code relies on, over the platform's backlight. A
// machine without a controllable backlight answers every read with a non-zero status, which
// makes hardware brightness unavailable; dimming then works through the gamma tables alone.
class DisplayServices {
public:
    explicit DisplayServices(Backlight& backlight) : m_backlight(backlight) {}
    DisplayServices(const DisplayServices&) = delete;
    DisplayServices& operator=(const DisplayServices&) = delete;

    // Over Platform::current().backlight; made on first use, never destroyed.
    static DisplayServices& shared();

    // 0 when the display's backlight can be read, and therefore set. `level` is set to 0
    // before the read, so a failed read leaves 0 there.
    int getBrightness(DisplayId id, float& level);
    // Sets the display's backlight (0 darkest, 1 brightest). Callers ignore the status.
    int setBrightness(DisplayId id, float level);

private:
    Backlight& m_backlight;
};

} // namespace quilo

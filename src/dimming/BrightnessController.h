// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace quilo {

class DisplayService;
class DisplayServices;

// Decides once per run whether the backlight can be driven in hardware: the main display's
// backlight must be readable. The brightness applier writes the backlight only while it is.
class BrightnessController {
public:
    // Checks availability at once (usually false: the inventory is still empty then).
    BrightnessController(DisplayService& displayService, DisplayServices& displayServices);
    BrightnessController(const BrightnessController&) = delete;
    BrightnessController& operator=(const BrightnessController&) = delete;

    // Over DisplayService::shared() and DisplayServices::shared(); made on first use, never
    // destroyed.
    static BrightnessController& shared();

    // Recomputes `isAvailable` from a read of the main display's backlight. Start-up calls it
    // once the inventory knows the main display; nothing calls it again during the run.
    void checkAvailability();
    bool isAvailable() const { return m_isAvailable; }

private:
    DisplayService& m_displayService;
    DisplayServices& m_displayServices;
    bool m_isAvailable = false;
};

} // namespace quilo

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/Signal.h"

namespace quilo {

class BrightnessController;
class DisplayService;
class DisplayServices;
class GammaController;
class SettingsManager;

// Turns the one brightness value (0 darkest .. 1 brightest) into a backlight level for the
// built-in panel and a software dimming for every display. The upper half of the scale is
// the backlight alone; the lower half holds the backlight at its floor and darkens in
// software. Displays without a controllable backlight are dimmed in software over the whole
// scale.
class UnifiedBrightnessApplier {
public:
    // Also follows the gamma controller's display changes: after each one the brightness is
    // applied again with the current `unifiedBrightness`, so a display plugged in gets the
    // dimming at once and closing or opening the lid moves the dimming between backlight and
    // software.
    UnifiedBrightnessApplier(SettingsManager& settingsManager, GammaController& gammaController,
                             BrightnessController& brightnessController, DisplayService& displayService,
                             DisplayServices& displayServices);
    UnifiedBrightnessApplier(const UnifiedBrightnessApplier&) = delete;
    UnifiedBrightnessApplier& operator=(const UnifiedBrightnessApplier&) = delete;

    // Over the shared settings, gamma controller, brightness controller, display service and
    // display services; made on first use, never destroyed.
    static UnifiedBrightnessApplier& shared();

    // Recomputes everything from `value`, `allowFullBlack`, the active displays and the
    // hardware availability. Out-of-range values saturate (above 1 is full brightness, below 0
    // the darkest level); NaN counts as full brightness, so a damaged setting never leaves the
    // screens dark.
    void apply(double value);

    // The value that shows the screens as they are now: the built-in panel's current backlight
    // level read back through the upper half of the scale (no software dimming), pinned to
    // [0.5, 1]; 1.0 where no active display has a backlight that can be read. A first start
    // applies it instead of the default, so starting Quilo changes nothing the user sees.
    double valueShowingCurrentScreen();

    static constexpr double splitPoint = 0.5;
    static constexpr float hardwareFloor = 0.1f;
    static constexpr double hardwareSpan = 0.9;
    static constexpr float dimmingCap = 0.9f;
    static constexpr float fullBlackDimmingCap = 1.0f;

private:
    SettingsManager& m_settingsManager;
    GammaController& m_gammaController;
    BrightnessController& m_brightnessController;
    DisplayService& m_displayService;
    DisplayServices& m_displayServices;
    Subscription m_displayChanges;
};

} // namespace quilo

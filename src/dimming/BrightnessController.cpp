// SPDX-License-Identifier: GPL-3.0-or-later
#include "dimming/BrightnessController.h"

#include "dimming/DisplayService.h"
#include "dimming/DisplayServices.h"

namespace quilo {

BrightnessController::BrightnessController(DisplayService& displayService, DisplayServices& displayServices)
    : m_displayService(displayService), m_displayServices(displayServices)
{
    checkAvailability();
}

BrightnessController& BrightnessController::shared()
{
    static BrightnessController* instance =
        new BrightnessController(DisplayService::shared(), DisplayServices::shared());
    return *instance;
}

void BrightnessController::checkAvailability()
{
    const std::optional<DisplayInfo>& main = m_displayService.mainDisplay.get();
    if (!main) {
        m_isAvailable = false;
        return;
    }
    // Only whether the read succeeds matters; the level read is not used.
    float level = 0.0f;
    m_isAvailable = m_displayServices.getBrightness(main->id, level) == status::success;
}

} // namespace quilo

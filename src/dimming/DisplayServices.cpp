// SPDX-License-Identifier: GPL-3.0-or-later
#include "dimming/DisplayServices.h"

namespace quilo {

DisplayServices& DisplayServices::shared()
{
    static DisplayServices* instance = new DisplayServices(Platform::current().backlight);
    return *instance;
}

int DisplayServices::getBrightness(DisplayId id, float& level)
{
    level = 0.0f;
    return m_backlight.readBrightness(id, level);
}

int DisplayServices::setBrightness(DisplayId id, float level)
{
    return m_backlight.setBrightness(id, level);
}

} // namespace quilo

// SPDX-License-Identifier: GPL-3.0-or-later
#include "dimming/DisplayInfo.h"

namespace quilo {

DisplayInfo describeDisplay(const DisplayServer& server, DisplayId id)
{
    DisplayInfo info;
    info.id = id;
    info.bounds = server.bounds(id);
    info.isMain = server.isMain(id);
    info.isBuiltIn = server.isBuiltIn(id);

    info.name = "Display " + std::to_string(id);
    if (const auto mode = server.currentMode(id))
        info.name = std::to_string(mode->pixelWidth) + "x" + std::to_string(mode->pixelHeight);
    if (info.isBuiltIn)
        info.name = "Built-in Display";

    info.currentBrightness = 1.0f;
    info.supportsBrightnessControl = info.isBuiltIn;
    return info;
}

std::vector<DisplayInfo> fetchActiveDisplays(const DisplayServer& server)
{
    // One answer from the server sizes the list: there is no fixed maximum of displays.
    const std::vector<DisplayId> ids = server.activeDisplays();
    std::vector<DisplayInfo> displays;
    displays.reserve(ids.size());
    for (const DisplayId id : ids)
        displays.push_back(describeDisplay(server, id));
    return displays;
}

} // namespace quilo

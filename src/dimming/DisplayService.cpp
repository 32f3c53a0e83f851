// SPDX-License-Identifier: GPL-3.0-or-later
#include "dimming/DisplayService.h"

#include <algorithm>

namespace quilo {

DisplayService::DisplayService(DisplayServer& displayServer) : m_displayServer(displayServer) {}

DisplayService& DisplayService::shared()
{
    static DisplayService* instance = new DisplayService(Platform::current().displayServer);
    return *instance;
}

void DisplayService::refreshDisplays()
{
    displays = fetchActiveDisplays(m_displayServer);

    const std::vector<DisplayInfo>& list = displays.get();
    std::optional<DisplayInfo> main;
    const auto flagged =
        std::find_if(list.begin(), list.end(), [](const DisplayInfo& d) { return d.isMain; });
    if (flagged != list.end())
        main = *flagged;
    else if (!list.empty())
        main = list.front();
    mainDisplay = std::move(main);
}

void DisplayService::displaysDidChange()
{
    refreshDisplays();
}

void DisplayService::startObservingScreenChanges()
{
    if (m_screenChanges.isActive())
        return;
    m_screenChanges = m_displayServer.onScreenParametersChanged([this] { displaysDidChange(); });
}

} // namespace quilo

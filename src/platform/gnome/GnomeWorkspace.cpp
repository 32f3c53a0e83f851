// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/gnome/GnomeWorkspace.h"

#include <cstdio>

namespace quilo {

GnomeWorkspace::GnomeWorkspace(const DisplayServer& displays, std::function<bool(const std::string&)> openUrl)
    : m_displays(displays), m_openUrl(std::move(openUrl))
{
}

void GnomeWorkspace::sayNoInformation() const
{
    if (m_said)
        return;
    m_said = true;
    std::fprintf(stderr, "quilo: GNOME tells programs neither the application in front nor the windows on "
                         "screen; breaks are not held back for meetings or full-screen windows\n");
}

std::vector<RunningApplication> GnomeWorkspace::runningApplications() const
{
    sayNoInformation();
    return {};
}

std::optional<RunningApplication> GnomeWorkspace::frontmostApplication() const
{
    sayNoInformation();
    return std::nullopt;
}

Subscription
GnomeWorkspace::onApplicationActivated(std::function<void(const std::optional<RunningApplication>&)>)
{
    return Subscription([] {});
}

std::optional<std::vector<WindowInfo>> GnomeWorkspace::onScreenWindows() const
{
    sayNoInformation();
    return std::nullopt;
}

std::optional<Rect> GnomeWorkspace::mainScreenFrame() const
{
    for (DisplayId id : m_displays.activeDisplays()) {
        if (m_displays.isMain(id))
            return m_displays.bounds(id);
    }
    return std::nullopt;
}

Subscription GnomeWorkspace::onOwnWindowFullScreenChanged(std::function<void(bool)>)
{
    return Subscription([] {});
}

bool GnomeWorkspace::openUrl(const std::string& url)
{
    return m_openUrl && m_openUrl(url);
}

} // namespace quilo

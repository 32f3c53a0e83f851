// SPDX-License-Identifier: GPL-3.0-or-later
#include "breaks/AppMonitorService.h"

#include <algorithm>

namespace quilo {

AppMonitorService::AppMonitorService(Workspace& workspace)
    : frontmostApp(std::nullopt), isFullscreen(false), m_workspace(workspace)
{
}

AppMonitorService& AppMonitorService::shared()
{
    static auto* instance = new AppMonitorService(Platform::current().workspace);
    return *instance;
}

void AppMonitorService::startMonitoring()
{
    if (m_monitoring)
        return;
    m_monitoring = true;
    // Both subscriptions are members, so their closures never outlive the monitor.
    m_observer = m_workspace.onApplicationActivated(
        [this](const std::optional<RunningApplication>& application) { handleActivation(application); });
    m_fullscreenObserver =
        m_workspace.onOwnWindowFullScreenChanged([this](bool fullScreen) { isFullscreen = fullScreen; });
}

void AppMonitorService::captureInitialState()
{
    frontmostApp = m_workspace.frontmostApplication();
    updateFullscreen();
}

void AppMonitorService::handleActivation(const std::optional<RunningApplication>& application)
{
    if (!application)
        return;
    frontmostApp = application;
    updateFullscreen();
}

void AppMonitorService::updateFullscreen()
{
    if (const auto result = fillsMainScreen(m_workspace.onScreenWindows(), m_workspace.mainScreenFrame()))
        isFullscreen = *result;
}

std::optional<bool> AppMonitorService::fillsMainScreen(const std::optional<std::vector<WindowInfo>>& windows,
                                                       const std::optional<Rect>& mainScreenFrame)
{
    if (!windows)
        return std::nullopt;
    if (!mainScreenFrame)
        return false;
    return std::any_of(windows->begin(), windows->end(), [&](const WindowInfo& w) {
        return w.bounds.width == mainScreenFrame->width && w.bounds.height == mainScreenFrame->height;
    });
}

} // namespace quilo

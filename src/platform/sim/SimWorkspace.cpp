// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sim/SimWorkspace.h"

namespace quilo {

void SimWorkspace::setRunningApplications(std::vector<RunningApplication> applications)
{
    m_applications = std::move(applications);
}

void SimWorkspace::launch(RunningApplication application)
{
    application.isActive = false;
    m_applications.push_back(std::move(application));
}

void SimWorkspace::terminate(std::int64_t processIdentifier)
{
    std::erase_if(m_applications, [processIdentifier](const RunningApplication& a) {
        return a.processIdentifier == processIdentifier;
    });
}

void SimWorkspace::activate(const RunningApplication& application)
{
    RunningApplication* found = nullptr;
    for (auto& a : m_applications) {
        a.isActive = false;
        if (a.processIdentifier == application.processIdentifier)
            found = &a;
    }
    if (!found) {
        m_applications.push_back(application);
        found = &m_applications.back();
    } else {
        *found = application;
    }
    found->isActive = true;
    m_activations.post(std::optional<RunningApplication>(*found));
}

void SimWorkspace::activateNonApplication()
{
    for (auto& a : m_applications)
        a.isActive = false;
    m_activations.post(std::nullopt);
}

std::optional<RunningApplication> SimWorkspace::frontmostApplication() const
{
    for (const auto& a : m_applications) {
        if (a.isActive)
            return a;
    }
    return std::nullopt;
}

Subscription
SimWorkspace::onApplicationActivated(std::function<void(const std::optional<RunningApplication>&)> observer)
{
    return m_activations.subscribe(std::move(observer));
}

std::optional<std::vector<WindowInfo>> SimWorkspace::onScreenWindows() const
{
    ++m_windowListQueries;
    return m_windows;
}

Subscription SimWorkspace::onOwnWindowFullScreenChanged(std::function<void(bool)> observer)
{
    return m_fullScreen.subscribe(std::move(observer));
}

bool SimWorkspace::openUrl(const std::string& url)
{
    m_openedUrls.push_back(url);
    return m_openUrlSucceeds;
}

} // namespace quilo

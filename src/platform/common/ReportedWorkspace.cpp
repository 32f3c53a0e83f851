// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/common/ReportedWorkspace.h"

#include "platform/common/AppAlias.h"
#include "platform/common/PropertyText.h"
#include "platform/common/UrlOpener.h"

namespace quilo {

ReportedWorkspace::ReportedWorkspace(RunLoop& loop) : m_loop(loop) {}

ReportedWorkspace::~ReportedWorkspace()
{
    *m_alive = false;
}

void ReportedWorkspace::activeWindowReported(std::string_view resourceClass, std::string_view resourceName)
{
    const std::string className = PropertyText::fromUtf8(resourceClass, PropertyText::maxIdentifierBytes);
    const std::string instanceName = PropertyText::fromUtf8(resourceName, PropertyText::maxIdentifierBytes);
    std::optional<RunningApplication> active;
    if (const auto id = AppAlias::applicationIdentifier(instanceName, className)) {
        active.emplace();
        active->bundleIdentifier = *id;
        active->localizedName = className.empty() ? instanceName : className;
        active->isActive = true;
    }
    const bool changed = (active ? active->bundleIdentifier : std::nullopt) !=
                         (m_active ? m_active->bundleIdentifier : std::nullopt);
    m_active = active;
    if (!changed)
        return;
    std::weak_ptr<bool> alive = m_alive;
    m_loop.post([this, alive, active] {
        if (auto a = alive.lock(); a && *a)
            m_activations.notify(active);
    });
}

std::vector<RunningApplication> ReportedWorkspace::runningApplications() const
{
    if (!m_active)
        return {};
    return {*m_active};
}

std::optional<RunningApplication> ReportedWorkspace::frontmostApplication() const
{
    return m_active;
}

Subscription ReportedWorkspace::onApplicationActivated(
    std::function<void(const std::optional<RunningApplication>&)> observer)
{
    return m_activations.connect(std::move(observer));
}

Subscription ReportedWorkspace::onOwnWindowFullScreenChanged(std::function<void(bool)>)
{
    return Subscription([] {});
}

bool ReportedWorkspace::openUrl(const std::string& url)
{
    return UrlOpener::openUrl(url);
}

} // namespace quilo

// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/UiHost.h"

#include "ui/Views.h"
#include "ui/ViewsModule.h"

#include <cstdio>
#include <cstdlib>

namespace quilo {

UiHost::UiHost(ViewsFactory makeViews) : m_makeViews(makeViews ? std::move(makeViews) : loadViewsModule) {}

UiHost::~UiHost() = default;

void UiHost::setInputs(SettingsManager& settings, BreakTimerSource breakTimer, Updater& updater)
{
    m_settings = &settings;
    m_breakTimer = std::move(breakTimer);
    m_updater = &updater;
}

void UiHost::setPreferencesInputs(LaunchAtLoginService& launchAtLogin, Published<BreakStatistics>& statistics,
                                  HttpClient& http, Workspace& workspace)
{
    m_launchAtLogin = &launchAtLogin;
    m_statistics = &statistics;
    m_http = &http;
    m_workspace = &workspace;
}

void UiHost::setOnboardingInputs(LocationService& location)
{
    m_location = &location;
}

Views* UiHost::views()
{
    if (!m_viewsTried) {
        m_viewsTried = true;
        m_views = m_makeViews(*this);
    }
    return m_views.get();
}

void UiHost::windowsGone()
{
    returnViewsMemory();
}

void UiHost::requireInputs() const
{
    if (!m_settings || !m_breakTimer || !m_updater) {
        std::fputs("UiHost: a view was needed before setInputs\n", stderr);
        std::abort();
    }
}

void UiHost::requirePreferencesInputs() const
{
    if (!m_launchAtLogin || !m_statistics || !m_http || !m_workspace) {
        std::fputs("UiHost: the preferences were needed before setPreferencesInputs\n", stderr);
        std::abort();
    }
}

void UiHost::requireOnboardingInputs() const
{
    if (!m_location || !m_launchAtLogin) {
        std::fputs("UiHost: the onboarding was needed before setOnboardingInputs and setPreferencesInputs\n",
                   stderr);
        std::abort();
    }
}

SettingsManager& UiHost::settings()
{
    requireInputs();
    return *m_settings;
}

BreakTimerSource& UiHost::breakTimer()
{
    requireInputs();
    return *m_breakTimer;
}

Updater& UiHost::updater()
{
    requireInputs();
    return *m_updater;
}

LaunchAtLoginService& UiHost::launchAtLoginService()
{
    requirePreferencesInputs();
    return *m_launchAtLogin;
}

Published<BreakStatistics>& UiHost::breakStatistics()
{
    requirePreferencesInputs();
    return *m_statistics;
}

HttpClient& UiHost::httpClient()
{
    requirePreferencesInputs();
    return *m_http;
}

Workspace& UiHost::workspace()
{
    requirePreferencesInputs();
    return *m_workspace;
}

LocationService& UiHost::location()
{
    requireOnboardingInputs();
    return *m_location;
}

} // namespace quilo

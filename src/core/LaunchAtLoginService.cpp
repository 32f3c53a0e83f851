// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/LaunchAtLoginService.h"

#include <iostream>

namespace quilo {

LaunchAtLoginService::LaunchAtLoginService(LoginItems& loginItems) : m_loginItems(loginItems)
{
    isEnabled = m_loginItems.status() == LoginItemStatus::enabled;
}

LaunchAtLoginService& LaunchAtLoginService::shared()
{
    static LaunchAtLoginService* instance = new LaunchAtLoginService(Platform::current().loginItems);
    return *instance;
}

void LaunchAtLoginService::enable()
{
    if (const auto error = m_loginItems.registerLoginItem()) {
        std::cout << "Failed to enable launch at login: " << error->description << std::endl;
        return;
    }
    isEnabled = true;
}

void LaunchAtLoginService::disable()
{
    if (const auto error = m_loginItems.unregisterLoginItem()) {
        std::cout << "Failed to disable launch at login: " << error->description << std::endl;
        return;
    }
    isEnabled = false;
}

} // namespace quilo

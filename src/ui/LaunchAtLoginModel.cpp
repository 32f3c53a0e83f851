// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/LaunchAtLoginModel.h"

#include "core/LaunchAtLoginService.h"

namespace quilo {

LaunchAtLoginModel::LaunchAtLoginModel(LaunchAtLoginService& service, QObject* parent)
    : QObject(parent), m_service(service),
      m_subscription(service.isEnabled.changes([this](bool) { emit enabledChanged(); }))
{
}

bool LaunchAtLoginModel::enabled() const
{
    return m_service.isEnabled;
}

void LaunchAtLoginModel::setEnabled(bool value)
{
    if (value)
        m_service.enable();
    else
        m_service.disable();
    // A failed call publishes nothing; the toggle still has to be told to look again.
    emit enabledChanged();
}

} // namespace quilo

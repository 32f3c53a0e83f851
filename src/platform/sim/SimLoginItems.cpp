// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sim/SimLoginItems.h"

namespace quilo {

std::optional<PlatformError> SimLoginItems::registerLoginItem()
{
    ++m_registerCalls;
    if (m_registerError)
        return m_registerError;
    m_status = LoginItemStatus::enabled;
    return std::nullopt;
}

std::optional<PlatformError> SimLoginItems::unregisterLoginItem()
{
    ++m_unregisterCalls;
    if (m_unregisterError)
        return m_unregisterError;
    m_status = LoginItemStatus::notRegistered;
    return std::nullopt;
}

} // namespace quilo

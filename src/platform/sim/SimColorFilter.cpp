// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sim/SimColorFilter.h"

namespace quilo {

// Setters log the call before testing availability, so a call that changes nothing still shows in
// its list.
void SimColorFilter::setFilterType(ColorFilterType type)
{
    m_typeCalls.push_back(type);
    if (m_available)
        m_type = type;
}

void SimColorFilter::setEnabled(bool enabled)
{
    m_enableCalls.push_back(enabled);
    if (m_available)
        m_enabled = enabled;
}

} // namespace quilo

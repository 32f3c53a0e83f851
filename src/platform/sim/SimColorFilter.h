// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Platform.h"

#include <vector>

namespace quilo {

// A system colour filter held in two flags. Every setter call is recorded, also while the
// filter is unavailable (when it changes nothing).
class SimColorFilter : public ColorFilter {
public:
    // Scripting.
    void setAvailable(bool available) { m_available = available; }
    // The filter as someone else left it (another program, an earlier run).
    void setSystemState(bool enabled, ColorFilterType type)
    {
        m_enabled = enabled;
        m_type = type;
    }

    // Records, in call order.
    const std::vector<ColorFilterType>& typeCalls() const { return m_typeCalls; }
    const std::vector<bool>& enableCalls() const { return m_enableCalls; }

    // ColorFilter
    bool isAvailable() const override { return m_available; }
    bool isEnabled() const override { return m_available && m_enabled; }
    ColorFilterType filterType() const override { return m_type; }
    void setFilterType(ColorFilterType type) override;
    void setEnabled(bool enabled) override;

private:
    bool m_available = true;
    bool m_enabled = false;
    ColorFilterType m_type = ColorFilterType::grayscale;
    std::vector<ColorFilterType> m_typeCalls;
    std::vector<bool> m_enableCalls;
};

} // namespace quilo

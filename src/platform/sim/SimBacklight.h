// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Platform.h"

#include <map>
#include <optional>
#include <vector>

namespace quilo {

struct BacklightWrite {
    DisplayId id = 0;
    float level = 0; // as asked, before clamping
    int status = status::success;
    friend bool operator==(const BacklightWrite&, const BacklightWrite&) = default;
};

// Backlights of simulated panels. A display without a panel added here reads as not
// controllable (`status::unsupported`), as an external monitor does.
class SimBacklight : public Backlight {
public:
    // Scripting.
    void addPanel(DisplayId id, float level = 1.0f) { m_panels[id] = Panel{level}; }
    void removePanel(DisplayId id) { m_panels.erase(id); }
    // A non-zero status makes reads (or writes) of that panel fail with it; 0 clears.
    void setReadStatus(DisplayId id, int status);
    void setWriteStatus(DisplayId id, int status);

    // Records.
    std::optional<float> level(DisplayId id) const;
    const std::vector<DisplayId>& reads() const { return m_reads; }
    const std::vector<BacklightWrite>& writes() const { return m_writes; }

    // Backlight
    int readBrightness(DisplayId id, float& level) override;
    int setBrightness(DisplayId id, float level) override;

private:
    struct Panel {
        float level = 1.0f;
        int readStatus = status::success;
        int writeStatus = status::success;
    };
    std::map<DisplayId, Panel> m_panels;
    std::vector<DisplayId> m_reads;
    std::vector<BacklightWrite> m_writes;
};

} // namespace quilo

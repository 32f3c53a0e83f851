// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sim/SimBacklight.h"

#include <algorithm>
#include <cmath>

namespace quilo {

// Answers brightness calls from a map of panels and logs each attempt, failed ones included.
// Scripted statuses live in the panel, so they are ignored for an unknown id and lost when the
// panel is removed or added again.
void SimBacklight::setReadStatus(DisplayId id, int status)
{
    if (auto it = m_panels.find(id); it != m_panels.end())
        it->second.readStatus = status;
}

void SimBacklight::setWriteStatus(DisplayId id, int status)
{
    if (auto it = m_panels.find(id); it != m_panels.end())
        it->second.writeStatus = status;
}

std::optional<float> SimBacklight::level(DisplayId id) const
{
    auto it = m_panels.find(id);
    if (it == m_panels.end())
        return std::nullopt;
    return it->second.level;
}

// On failure `level` is left untouched, so the caller must check the status before using it.
int SimBacklight::readBrightness(DisplayId id, float& level)
{
    m_reads.push_back(id);
    auto it = m_panels.find(id);
    if (it == m_panels.end())
        return status::unsupported;
    if (it->second.readStatus != status::success)
        return it->second.readStatus;
    level = it->second.level;
    return status::success;
}

int SimBacklight::setBrightness(DisplayId id, float level)
{
    BacklightWrite write{id, level, status::success};
    auto it = m_panels.find(id);
    // NaN is caught first because clamp would let it through. A write of 1.5 stores 1.0, while the
    // log keeps 1.5.
    if (std::isnan(level))
        write.status = status::invalidArgument;
    else if (it == m_panels.end())
        write.status = status::unsupported;
    else if (it->second.writeStatus != status::success)
        write.status = it->second.writeStatus;
    else
        it->second.level = std::clamp(level, 0.0f, 1.0f);
    m_writes.push_back(write);
    return write.status;
}

} // namespace quilo

// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sim/SimDisplayServer.h"

#include <algorithm>

namespace quilo {

// Holds a list of displays and, keyed by id beside it, the installed tables and the scripted
// install failures. List changes are made before the report is posted, so an observer that queries
// finds the new list. Installs are checked, logged and, on success, kept until the display goes or
// calibration is restored. A scripted failure stays with its id even while that display is absent.
void SimDisplayServer::setDisplays(std::vector<SimDisplay> displays)
{
    for (const auto& old : m_displays) {
        // A display whose id is also in the new list keeps its tables. The comparison needs the
        // old list, so it runs before the list is replaced.
        const bool stays = std::any_of(displays.begin(), displays.end(),
                                       [&](const SimDisplay& d) { return d.id == old.id; });
        if (!stays)
            m_installed.erase(old.id);
    }
    m_displays = std::move(displays);
    m_observers.post();
}

void SimDisplayServer::addDisplay(const SimDisplay& display)
{
    m_displays.push_back(display);
    m_observers.post();
}

// An unknown id changes nothing but still posts a report.
void SimDisplayServer::updateDisplay(const SimDisplay& display)
{
    for (auto& d : m_displays) {
        if (d.id == display.id)
            d = display;
    }
    m_observers.post();
}

void SimDisplayServer::removeDisplay(DisplayId id)
{
    std::erase_if(m_displays, [id](const SimDisplay& d) { return d.id == id; });
    m_installed.erase(id);
    m_observers.post();
}

// Zero is erased rather than stored, because setTransferTables treats an entry in this map as a
// failure.
void SimDisplayServer::setInstallStatus(DisplayId id, int status)
{
    if (status == status::success)
        m_installStatus.erase(id);
    else
        m_installStatus[id] = status;
}

std::optional<TransferTables> SimDisplayServer::installedTables(DisplayId id) const
{
    auto it = m_installed.find(id);
    if (it == m_installed.end())
        return std::nullopt;
    return it->second;
}

// The pointer goes into the list and is good only until the list next changes.
const SimDisplay* SimDisplayServer::find(DisplayId id) const
{
    for (const auto& d : m_displays) {
        if (d.id == id)
            return &d;
    }
    return nullptr;
}

std::vector<DisplayId> SimDisplayServer::activeDisplays() const
{
    std::vector<DisplayId> ids;
    for (const auto& d : m_displays)
        ids.push_back(d.id);
    return ids;
}

Rect SimDisplayServer::bounds(DisplayId id) const
{
    const auto* d = find(id);
    return d ? d->bounds : Rect{};
}

bool SimDisplayServer::isMain(DisplayId id) const
{
    const auto* d = find(id);
    return d && d->isMain;
}

bool SimDisplayServer::isBuiltIn(DisplayId id) const
{
    const auto* d = find(id);
    return d && d->isBuiltIn;
}

std::optional<DisplayMode> SimDisplayServer::currentMode(DisplayId id) const
{
    const auto* d = find(id);
    return d ? d->mode : std::nullopt;
}

// A failed install leaves the tables already in force untouched. Table sizes are checked first,
// then the display, then the scripted status, so bad sizes win over an unknown id.
int SimDisplayServer::setTransferTables(DisplayId id, std::span<const float> red,
                                        std::span<const float> green, std::span<const float> blue)
{
    TableInstall install{
        id, {{red.begin(), red.end()}, {green.begin(), green.end()}, {blue.begin(), blue.end()}}};
    if (red.size() != green.size() || red.size() != blue.size() || red.size() < 2) {
        install.status = status::invalidArgument;
    } else if (!find(id)) {
        install.status = status::noSuchDisplay;
    } else if (auto it = m_installStatus.find(id); it != m_installStatus.end()) {
        install.status = it->second;
    } else {
        // What the hardware receives: clamped, NaN as black.
        TransferTables clamped = install.tables;
        // NaN fails the comparison with zero and so becomes 0; -0.2 gives 0 and 1.7 gives 1. The
        // log keeps the values as passed.
        for (auto* table : {&clamped.red, &clamped.green, &clamped.blue}) {
            for (float& v : *table)
                v = v > 0.0f ? std::min(v, 1.0f) : 0.0f;
        }
        m_installed[id] = std::move(clamped);
    }
    m_installs.push_back(install);
    return install.status;
}

// Clears the tables of all displays; the install log and scripted failures remain.
void SimDisplayServer::restoreCalibration()
{
    ++m_restoreCount;
    m_installed.clear();
}

Subscription SimDisplayServer::onScreenParametersChanged(std::function<void()> observer)
{
    return m_observers.subscribe(std::move(observer));
}

} // namespace quilo

// SPDX-License-Identifier: GPL-3.0-or-later
#include "colour/GammaController.h"

#include "dimming/DisplayService.h"

#include <algorithm>
#include <cmath>

namespace quilo {

namespace {

// Minimum with 1 first, then maximum with 0; a NaN (a hand-edited setting) becomes `ifNaN`.
float clampUnit(float x, float ifNaN)
{
    if (std::isnan(x))
        return ifNaN;
    return std::max(std::min(x, 1.0f), 0.0f);
}

int clampTemperature(std::int64_t kelvin)
{
    return static_cast<int>(
        std::max<std::int64_t>(std::min<std::int64_t>(kelvin, GammaController::maximumTemperature),
                               GammaController::minimumTemperature));
}

template <typename T> T valueOr(const std::map<DisplayId, T>& map, DisplayId id, T fallback)
{
    const auto it = map.find(id);
    return it == map.end() ? fallback : it->second;
}

} // namespace

GammaController::GammaController(DisplayService& displayService, DisplayServer& displayServer)
    : m_displayService(displayService), m_displayServer(displayServer)
{
}

GammaController& GammaController::shared()
{
    static GammaController* instance =
        new GammaController(DisplayService::shared(), Platform::current().displayServer);
    return *instance;
}

void GammaController::start()
{
    // A fresh enumeration rather than the inventory's published copy: it does not depend on
    // which of the two screen-change handlers the platform calls first.
    m_displays = fetchActiveDisplays(m_displayServer);
    if (!m_screenChanges.isActive())
        m_screenChanges = m_displayServer.onScreenParametersChanged([this] { displaysDidChange(); });
}

void GammaController::displaysDidChange()
{
    std::vector<DisplayInfo> previous = std::move(m_displays);
    m_displays = fetchActiveDisplays(m_displayServer);

    const bool anyStateGiven = m_lastDimming || m_lastTemperature || m_lastSaturation;
    if (anyStateGiven) {
        for (const DisplayInfo& display : m_displays) {
            const bool wasListed = std::any_of(previous.begin(), previous.end(),
                                               [&](const DisplayInfo& d) { return d.id == display.id; });
            if (wasListed)
                continue;
            // The maps hold the values of an earlier visit (or nothing); the last values set
            // are what every other display shows now.
            if (m_lastDimming)
                m_currentDimming[display.id] = *m_lastDimming;
            if (m_lastTemperature)
                m_currentTemperature[display.id] = *m_lastTemperature;
            if (m_lastSaturation)
                m_currentSaturation[display.id] = *m_lastSaturation;
            installState(display.id);
        }
    }
    m_displaysChanged.notify();
}

template <typename Store> void GammaController::updateAll(Store store)
{
    // Every display's tables first, then one batch: the display server can send all installs
    // before it waits for any answer. A failure skips that display only; its values stay stored
    // and the next set operation tries it again with its full state.
    std::vector<ChannelTables> tables;
    tables.reserve(m_displays.size());
    for (const DisplayInfo& display : m_displays) {
        store(display.id);
        tables.push_back(tablesFor(display.id));
    }
    std::vector<DisplayServer::DisplayTables> installs;
    installs.reserve(tables.size());
    for (std::size_t i = 0; i < tables.size(); ++i)
        installs.push_back({m_displays[i].id, tables[i].red, tables[i].green, tables[i].blue});
    (void)m_displayServer.installTables(installs);
}

template <typename T> bool GammaController::rememberForDisplaysToCome(std::optional<T>& last, T value)
{
    // Once started, a value set while no display is listed is still the one the displays get
    // when they appear: a display server that lists its displays only after an asynchronous
    // answer (Mutter) would otherwise show the stored warmth only after the next change.
    // Before the start nothing is kept, as `start` installs nothing on the displays it finds.
    if (m_screenChanges.isActive())
        last = value;
    return !m_displays.empty();
}

void GammaController::setDimming(float amount)
{
    const float dimming = clampUnit(amount, defaultDimming);
    if (!rememberForDisplaysToCome(m_lastDimming, dimming))
        return;
    updateAll([&](DisplayId id) { m_currentDimming[id] = dimming; });
}

void GammaController::setTemperature(std::int64_t kelvin)
{
    const int temperature = clampTemperature(kelvin);
    if (!rememberForDisplaysToCome(m_lastTemperature, temperature))
        return;
    updateAll([&](DisplayId id) { m_currentTemperature[id] = temperature; });
}

void GammaController::setSaturation(float value)
{
    const float saturation = clampUnit(value, defaultSaturation);
    if (!rememberForDisplaysToCome(m_lastSaturation, saturation))
        return;
    updateAll([&](DisplayId id) { m_currentSaturation[id] = saturation; });
}

ChannelTables GammaController::tablesFor(DisplayId id) const
{
    const float dimming = valueOr(m_currentDimming, id, defaultDimming);
    const int temperature = valueOr(m_currentTemperature, id, defaultTemperature);
    const float saturation = valueOr(m_currentSaturation, id, defaultSaturation);
    return makeTransferTables(temperature, dimming, saturation);
}

void GammaController::installState(DisplayId id)
{
    // A failure (a display that has just gone) skips this display only; its values stay
    // stored and the next set operation tries it again with its full state.
    (void)applyTables(tablesFor(id), id);
}

void GammaController::restoreColorSettings()
{
    m_displayServer.restoreCalibration();
    m_currentDimming = {};
    m_currentTemperature = {};
    m_currentSaturation = {};
    m_lastDimming.reset();
    m_lastTemperature.reset();
    m_lastSaturation.reset();
}

std::optional<GammaError> GammaController::applyTables(const ChannelTables& tables, DisplayId id)
{
    if (tables.red.size() != transferTableSize || tables.green.size() != transferTableSize ||
        tables.blue.size() != transferTableSize)
        return GammaError::invalidTable;
    if (m_displayServer.setTransferTables(id, tables.red, tables.green, tables.blue) != status::success)
        return GammaError::setTableFailed;
    return std::nullopt;
}

Subscription GammaController::onDisplaysChanged(std::function<void()> observer)
{
    return m_displaysChanged.connect([observer = std::move(observer)] { observer(); });
}

} // namespace quilo

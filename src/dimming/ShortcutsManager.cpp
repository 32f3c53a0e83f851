// SPDX-License-Identifier: GPL-3.0-or-later
#include "dimming/ShortcutsManager.h"

#include "core/SettingsManager.h"
#include "dimming/UnifiedBrightnessApplier.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace quilo {

ShortcutsManager::ShortcutsManager(SettingsManager& settingsManager,
                                   UnifiedBrightnessApplier& brightnessApplier, KeyTap& keyTap)
    : m_settingsManager(settingsManager), m_brightnessApplier(brightnessApplier), m_keyTap(keyTap)
{
}

ShortcutsManager& ShortcutsManager::shared()
{
    static ShortcutsManager* instance = new ShortcutsManager(
        SettingsManager::shared(), UnifiedBrightnessApplier::shared(), Platform::current().keyTap);
    return *instance;
}

void ShortcutsManager::startMonitoring()
{
    if (m_isMonitoring)
        return;
    m_eventTap = m_keyTap.createKeyDownTap([this](const KeyEvent& event) { handleKeyDown(event); });
    if (!m_eventTap) {
        std::cout << "Failed to create event tap" << std::endl;
        return;
    }
    m_isMonitoring = true;
}

void ShortcutsManager::handleKeyDown(const KeyEvent& event)
{
    if (event.keyCode == keyCode::brightnessDown || event.keyCode == keyCode::brightnessUp)
        adjustBrightness(event.keyCode == keyCode::brightnessUp);
}

void ShortcutsManager::adjustBrightness(bool raise)
{
    // Step from what the screens show: the applier treats NaN as full brightness and saturates
    // outside [0, 1], so a damaged setting of -3 is one press away from lighter, not 48.
    const double stored = m_settingsManager.unifiedBrightness.get();
    const double v = std::isnan(stored) ? 1.0 : std::clamp(stored, 0.0, 1.0);

    double next = 0.0;
    if (raise) {
        next = std::min(v + brightnessStep, 1.0);
    } else {
        const double lowered = v - brightnessStep;
        next = lowered >= 0.0 ? lowered : 0.0;
    }

    // The assignment publishes (start-up's binding applies it) and stores the value; applying
    // here as well keeps the key working without that binding.
    m_settingsManager.unifiedBrightness = next;
    m_brightnessApplier.apply(next);
}

} // namespace quilo

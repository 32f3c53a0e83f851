// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/Signal.h"
#include "platform/Platform.h"

#include <optional>

namespace quilo {

class SettingsManager;
class UnifiedBrightnessApplier;

// The keyboard's brightness keys move the unified brightness by one sixteenth, reaching the
// software-dimmed range below the system's own minimum. The session-wide tap only listens:
// every key event, the brightness keys included, goes on to the system unchanged.
class ShortcutsManager {
public:
    ShortcutsManager(SettingsManager& settingsManager, UnifiedBrightnessApplier& brightnessApplier,
                     KeyTap& keyTap);
    ShortcutsManager(const ShortcutsManager&) = delete;
    ShortcutsManager& operator=(const ShortcutsManager&) = delete;

    // Over the shared settings and applier and Platform::current().keyTap; made on first use,
    // never destroyed.
    static ShortcutsManager& shared();

    // Installs the tap once. When it cannot be made, prints "Failed to create event tap" and
    // leaves the keys unwatched for the run; nothing retries.
    void startMonitoring();
    bool isMonitoring() const { return m_isMonitoring; }

    // The tap's handler: the two brightness key codes adjust, every other key is ignored.
    void handleKeyDown(const KeyEvent& event);
    // One step up (at most 1) or down (at least 0) from the brightness on screen, assigned to
    // `unifiedBrightness` and applied.
    void adjustBrightness(bool raise);

    static constexpr double brightnessStep = 0.0625;

private:
    SettingsManager& m_settingsManager;
    UnifiedBrightnessApplier& m_brightnessApplier;
    KeyTap& m_keyTap;
    std::optional<Subscription> m_eventTap;
    bool m_isMonitoring = false;
};

} // namespace quilo

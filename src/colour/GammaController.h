// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/Signal.h"
#include "colour/TransferTables.h"
#include "dimming/DisplayInfo.h"
#include "platform/Platform.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace quilo {

class DisplayService;

// Why one display's tables were not installed. The numeric value of a case is its code.
enum class GammaError {
    displayNotFound = 0, // reserved: the controller never raises it
    setTableFailed = 1,  // the display server refused the install (or the display has gone)
    invalidTable = 2,    // a channel list does not have exactly 256 entries
};

// The only writer of gamma tables. Dimming, colour temperature and saturation are kept per
// display and folded into one set of tables every time any of them changes, so the three
// effects never overwrite each other.
class GammaController {
public:
    // `displayService` is the display inventory; `displayServer` enumerates the displays and
    // receives the tables.
    GammaController(DisplayService& displayService, DisplayServer& displayServer);
    GammaController(const GammaController&) = delete;
    GammaController& operator=(const GammaController&) = delete;

    // Over DisplayService::shared() and Platform::current().displayServer; made on first use,
    // never destroyed.
    static GammaController& shared();

    // Loads the active displays and starts following screen changes. Installs no table.
    // A second call reloads the list but does not subscribe twice.
    void start();
    // Screen-change handler: reloads the active displays, then brings every newly listed
    // display up to date with the last dimming, temperature and saturation set (a display
    // plugged in while running must not stay at full brightness and 6500 K), then tells the
    // `onDisplaysChanged` observers.
    void displaysDidChange();

    // Each stores its clamped value for every known display and re-installs every display's
    // tables from its three stored quantities. With no display known nothing is stored in the
    // maps; once started, the value is still kept for the displays that appear later.
    // Dimming and saturation are clamped to [0, 1] (NaN counts as the neutral 0 and 1);
    // temperature to [1000, 10000] Kelvin. Install failures skip only that display.
    void setDimming(float amount);
    void setTemperature(std::int64_t kelvin);
    void setSaturation(float value);

    // Hands every display back to the system calibration and forgets every stored value.
    // The display list stays as it is.
    void restoreColorSettings();

    // Installs the tables on one display. None on success.
    std::optional<GammaError> applyTables(const ChannelTables& tables, DisplayId id);

    // Runs after each `displaysDidChange`, once the new list is in place and newly listed
    // displays have their tables (the brightness applier re-applies the brightness here).
    [[nodiscard]] Subscription onDisplaysChanged(std::function<void()> observer);

    // State, for the interface and for tests.
    const std::vector<DisplayInfo>& displays() const { return m_displays; }
    const std::map<DisplayId, float>& currentDimming() const { return m_currentDimming; }
    const std::map<DisplayId, int>& currentTemperature() const { return m_currentTemperature; }
    const std::map<DisplayId, float>& currentSaturation() const { return m_currentSaturation; }

    // The quantities a display gets when its maps have no entry.
    static constexpr float defaultDimming = 0.0f;
    static constexpr int defaultTemperature = 6500;
    static constexpr float defaultSaturation = 1.0f;
    static constexpr int minimumTemperature = 1000;
    static constexpr int maximumTemperature = 10000;

private:
    template <typename Store> void updateAll(Store store);
    // Records `value` as the last one set (once started); whether any display is listed.
    template <typename T> bool rememberForDisplaysToCome(std::optional<T>& last, T value);
    ChannelTables tablesFor(DisplayId id) const;
    void installState(DisplayId id);

    DisplayService& m_displayService;
    DisplayServer& m_displayServer;
    std::vector<DisplayInfo> m_displays;
    std::map<DisplayId, float> m_currentDimming;
    std::map<DisplayId, int> m_currentTemperature;
    std::map<DisplayId, float> m_currentSaturation;
    // The last value of each quantity a set operation stored (the same for every display);
    // what a newly listed display is brought up to.
    std::optional<float> m_lastDimming;
    std::optional<int> m_lastTemperature;
    std::optional<float> m_lastSaturation;
    Subscription m_screenChanges;
    Signal<> m_displaysChanged;
};

} // namespace quilo

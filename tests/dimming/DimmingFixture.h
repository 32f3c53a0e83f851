// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/DefaultsDomain.h"
#include "base/VirtualRunLoop.h"
#include "colour/GammaController.h"
#include "core/SettingsManager.h"
#include "dimming/BrightnessController.h"
#include "dimming/DisplayService.h"
#include "dimming/DisplayServices.h"
#include "dimming/UnifiedBrightnessApplier.h"
#include "platform/sim/SimPlatform.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace quilo::test {

inline constexpr DisplayId kPanel = 1;    // the laptop's own panel, with a backlight
inline constexpr DisplayId kMonitor = 2;  // an external monitor
inline constexpr DisplayId kMonitor2 = 3; // a second one

inline SimDisplay panel(bool isMain = true)
{
    return SimDisplay{kPanel, Rect{0, 0, 1512, 982}, isMain, true, DisplayMode{3024, 1964}};
}

inline SimDisplay monitor(DisplayId id = kMonitor, bool isMain = false)
{
    return SimDisplay{id, Rect{1512, 0, 1920, 1080}, isMain, false, DisplayMode{1920, 1080}};
}

// The dimming services over one simulated platform, wired as start-up wires them: inventory
// refreshed and following screen changes, gamma controller started, availability checked.
class DimmingFixture : public ::testing::Test {
protected:
    // Sets the displays (the panel's backlight readable when it is listed) and starts.
    void startWith(std::vector<SimDisplay> displays)
    {
        for (const SimDisplay& d : displays) {
            if (d.isBuiltIn)
                sim.backlight.addPanel(d.id, 0.7f);
        }
        sim.displayServer.setDisplays(std::move(displays));
        loop.runPosted();
        displayService.refreshDisplays();
        displayService.startObservingScreenChanges();
        gamma.start();
        brightness.checkAvailability();
    }

    // The dimming the gamma controller holds for a display; none when it holds nothing.
    std::optional<float> dimming(DisplayId id) const
    {
        const auto it = gamma.currentDimming().find(id);
        if (it == gamma.currentDimming().end())
            return std::nullopt;
        return it->second;
    }
    std::optional<float> lastBacklightWrite() const
    {
        if (sim.backlight.writes().empty())
            return std::nullopt;
        return sim.backlight.writes().back().level;
    }

    VirtualRunLoop loop;
    SimPlatform sim{loop};
    DefaultsDomain defaults{std::make_shared<MemoryDefaultsStorage>()};
    SettingsManager settings{defaults};
    DisplayService displayService{sim.displayServer};
    DisplayServices displayServices{sim.backlight};
    GammaController gamma{displayService, sim.displayServer};
    BrightnessController brightness{displayService, displayServices};
    UnifiedBrightnessApplier applier{settings, gamma, brightness, displayService, displayServices};
};

} // namespace quilo::test

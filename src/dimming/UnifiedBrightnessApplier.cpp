// SPDX-License-Identifier: GPL-3.0-or-later
#include "dimming/UnifiedBrightnessApplier.h"

#include "colour/GammaController.h"
#include "core/SettingsManager.h"
#include "dimming/BrightnessController.h"
#include "dimming/DisplayInfo.h"
#include "dimming/DisplayService.h"
#include "dimming/DisplayServices.h"

#include <algorithm>
#include <cmath>

namespace quilo {

namespace {

bool anyControllable(const std::vector<DisplayInfo>& displays)
{
    return std::any_of(displays.begin(), displays.end(),
                       [](const DisplayInfo& d) { return d.supportsBrightnessControl; });
}

// The smaller of the cap and d, taking the cap only when it is below d.
float capped(float cap, float d)
{
    return cap < d ? cap : d;
}

} // namespace

UnifiedBrightnessApplier::UnifiedBrightnessApplier(SettingsManager& settingsManager,
                                                   GammaController& gammaController,
                                                   BrightnessController& brightnessController,
                                                   DisplayService& displayService,
                                                   DisplayServices& displayServices)
    : m_settingsManager(settingsManager), m_gammaController(gammaController),
      m_brightnessController(brightnessController), m_displayService(displayService),
      m_displayServices(displayServices)
{
    // The gamma controller reports only after it has started and re-listed its displays, so
    // the dimming set here reaches the displays that have just appeared. The backlight's
    // availability is checked again first: a laptop started with its lid closed gains its panel
    // only now.
    m_displayChanges = m_gammaController.onDisplaysChanged([this] {
        m_brightnessController.checkAvailability();
        apply(m_settingsManager.unifiedBrightness.get());
    });
}

UnifiedBrightnessApplier& UnifiedBrightnessApplier::shared()
{
    static UnifiedBrightnessApplier* instance = new UnifiedBrightnessApplier(
        SettingsManager::shared(), GammaController::shared(), BrightnessController::shared(),
        DisplayService::shared(), DisplayServices::shared());
    return *instance;
}

void UnifiedBrightnessApplier::apply(double value)
{
    // Every result saturates outside [-1, 2]; bounding the value first keeps the single
    // precision conversions below in range for any value a settings file can hold.
    const double v = std::isnan(value) ? 1.0 : std::clamp(value, -1.0, 2.0);
    const float cap = m_settingsManager.allowFullBlack.get() ? fullBlackDimmingCap : dimmingCap;
    DisplayServer& server = m_displayService.displayServer();

    if (!anyControllable(fetchActiveDisplays(server))) {
        m_gammaController.setDimming(capped(cap, static_cast<float>(1.0 - v)));
        return;
    }

    const std::vector<DisplayInfo> displays = fetchActiveDisplays(server);
    const auto writeBacklight = [&](float level) {
        for (const DisplayInfo& display : displays) {
            if (display.supportsBrightnessControl && m_brightnessController.isAvailable())
                (void)m_displayServices.setBrightness(display.id, level);
        }
    };

    if (v >= splitPoint) {
        float h = static_cast<float>((v - splitPoint) * 2.0 * hardwareSpan + 0.1);
        h = std::min(h, 1.0f);
        h = std::max(h, hardwareFloor);
        writeBacklight(h);
        m_gammaController.setDimming(0.0f);
    } else {
        writeBacklight(hardwareFloor);
        m_gammaController.setDimming(capped(cap, static_cast<float>(1.0 - 2.0 * v)));
    }
}

double UnifiedBrightnessApplier::valueShowingCurrentScreen()
{
    if (!m_brightnessController.isAvailable())
        return 1.0;
    for (const DisplayInfo& display : fetchActiveDisplays(m_displayService.displayServer())) {
        if (!display.supportsBrightnessControl)
            continue;
        float level = 0;
        if (m_displayServices.getBrightness(display.id, level) != 0 || !std::isfinite(level))
            return 1.0;
        const double value = splitPoint + (static_cast<double>(level) - hardwareFloor) / (2.0 * hardwareSpan);
        return std::clamp(value, splitPoint, 1.0);
    }
    return 1.0;
}

} // namespace quilo

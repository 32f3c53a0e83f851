// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/Published.h"
#include "base/RunLoop.h"
#include "base/Signal.h"

#include <cstdint>
#include <functional>

namespace quilo {

class GammaController;
class ScheduleService;
class SettingsManager;

// Decides the colour temperature the screens show and hands it to the gamma controller.
// Manual mode follows the warmth level; automatic mode moves between the day and the night
// temperature with the sun, re-evaluated once a minute. Switching modes fades over 0.3 s; every
// other change applies at once. The service reacts to the settings; start-up calls
// `startAutomaticMode` or `setWarmth` once.
class ColorTemperatureService {
public:
    static constexpr double animationDuration = 0.3;
    static constexpr int animationSteps = 15;
    static constexpr double automaticInterval = 60;
    static constexpr std::int64_t neutralTemperature = 6500;

    // Subscribes to `autoWarmthEnabled`, `warmthLevel`, `colorTemperatureDay` and
    // `colorTemperatureNight` (later changes only); applies nothing by itself.
    ColorTemperatureService(SettingsManager& settings, GammaController& gammaController,
                            ScheduleService& scheduleService, RunLoop& loop);
    ColorTemperatureService(const ColorTemperatureService&) = delete;
    ColorTemperatureService& operator=(const ColorTemperatureService&) = delete;

    static ColorTemperatureService& shared();

    // Manual mode: applies the warmth level (clamped to [0, 1]; NaN counts as 0) at once.
    void setWarmth(double level);
    // Applies the automatic target at once and re-applies it every minute from then on.
    void startAutomaticMode();
    // The automatic temperature for the schedule's present sun position. Not clamped: the
    // gamma controller brings it into its range.
    std::int64_t targetTemperature() const;
    // Moves the temperature to `target` in 15 steps of 0.02 s, then runs `completion`. A new
    // animation replaces a running one, whose completion is dropped.
    void animateTemperature(std::int64_t target, std::function<void()> completion = {});

    // The warmth scale: 6500 − trunc(warmth × 3800) Kelvin. The level is not clamped (the
    // automatic-to-manual fade uses the stored level as it is); NaN counts as 0 and results
    // beyond any usable temperature saturate, so that no level can produce an undefined value.
    static std::int64_t temperatureForWarmth(double warmth);

    // The temperature last handed to the gamma controller, in Kelvin.
    Published<std::int64_t> currentTemperature{neutralTemperature};
    // The warmth level last applied in manual mode, within [0, 1].
    Published<double> currentWarmth{0.5};

    bool isAutomaticTimerRunning() const { return m_updateTimer.isValid(); }
    bool isAnimating() const { return m_animationTimer.isValid(); }

private:
    void apply(std::int64_t kelvin);
    void applyAutomaticTarget();
    void animationStep();
    void autoWarmthChanged(bool enabled);
    void dayOrNightTemperatureChanged();

    SettingsManager& m_settings;
    GammaController& m_gammaController;
    ScheduleService& m_scheduleService;
    RunLoop& m_loop;
    Timer m_updateTimer;
    Timer m_animationTimer;
    std::int64_t m_animationStart = 0;
    std::int64_t m_animationTarget = 0;
    int m_animationStep = 0;
    std::function<void()> m_animationCompletion;
    Subscription m_autoWarmthSubscription;
    Subscription m_warmthLevelSubscription;
    Subscription m_dayTemperatureSubscription;
    Subscription m_nightTemperatureSubscription;
};

} // namespace quilo

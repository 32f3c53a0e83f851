// SPDX-License-Identifier: GPL-3.0-or-later
#include "colour/ColorTemperatureService.h"

#include "colour/GammaController.h"
#include "colour/ScheduleService.h"
#include "core/SettingsManager.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace quilo {
namespace {

constexpr double kWarmthSpan = 3800;

// Kelvin arithmetic is done in double precision; settings written by hand can hold any
// integer, so the result saturates far outside every usable temperature instead of
// overflowing. The gamma controller clamps it to its range.
std::int64_t saturatedKelvin(double kelvin)
{
    constexpr double limit = static_cast<double>(std::numeric_limits<std::int32_t>::max());
    if (std::isnan(kelvin))
        return ColorTemperatureService::neutralTemperature;
    return static_cast<std::int64_t>(std::clamp(std::trunc(kelvin), -limit, limit));
}

double clampedWarmth(double level)
{
    if (std::isnan(level))
        return 0;
    return std::max(std::min(level, 1.0), 0.0);
}

} // namespace

ColorTemperatureService::ColorTemperatureService(SettingsManager& settings, GammaController& gammaController,
                                                 ScheduleService& scheduleService, RunLoop& loop)
    : m_settings(settings), m_gammaController(gammaController), m_scheduleService(scheduleService),
      m_loop(loop)
{
    // Subscribers run after the new value is in place, so the reactions read the settings
    // themselves and always see the value they were told about.
    m_autoWarmthSubscription =
        m_settings.autoWarmthEnabled.changes([this](const bool& enabled) { autoWarmthChanged(enabled); });
    m_warmthLevelSubscription = m_settings.warmthLevel.changes([this](const double& level) {
        if (!m_settings.autoWarmthEnabled.get())
            setWarmth(level);
    });
    m_dayTemperatureSubscription = m_settings.colorTemperatureDay.changes(
        [this](const std::int64_t&) { dayOrNightTemperatureChanged(); });
    m_nightTemperatureSubscription = m_settings.colorTemperatureNight.changes(
        [this](const std::int64_t&) { dayOrNightTemperatureChanged(); });
}

ColorTemperatureService& ColorTemperatureService::shared()
{
    static ColorTemperatureService* instance = new ColorTemperatureService(
        SettingsManager::shared(), GammaController::shared(), ScheduleService::shared(), RunLoop::main());
    return *instance;
}

std::int64_t ColorTemperatureService::temperatureForWarmth(double warmth)
{
    if (std::isnan(warmth))
        warmth = 0;
    return saturatedKelvin(static_cast<double>(neutralTemperature) - std::trunc(warmth * kWarmthSpan));
}

void ColorTemperatureService::setWarmth(double level)
{
    const double warmth = clampedWarmth(level);
    currentWarmth = warmth;
    apply(temperatureForWarmth(warmth));
}

std::int64_t ColorTemperatureService::targetTemperature() const
{
    const auto day = static_cast<double>(m_settings.colorTemperatureDay.get());
    const auto night = static_cast<double>(m_settings.colorTemperatureNight.get());
    const SunPosition position = m_scheduleService.currentSunPosition.get();
    switch (position.phase()) {
    case SunPosition::Phase::sunrise:
        return saturatedKelvin(night + std::trunc((day - night) * position.progress()));
    case SunPosition::Phase::sunset:
        return saturatedKelvin(day - std::trunc((day - night) * position.progress()));
    case SunPosition::Phase::day:
        return saturatedKelvin(day);
    case SunPosition::Phase::night:
        return saturatedKelvin(night);
    }
    return saturatedKelvin(day);
}

void ColorTemperatureService::startAutomaticMode()
{
    m_updateTimer.invalidate();
    applyAutomaticTarget();
    // Between ticks the temperature stays put even while the sun position moves on.
    m_updateTimer = m_loop.schedule(
        automaticInterval, true, [this] { applyAutomaticTarget(); }, TimerPrecision::coarse);
}

void ColorTemperatureService::animateTemperature(std::int64_t target, std::function<void()> completion)
{
    // Replacing the timer stops the running animation; replacing the completion drops its own.
    m_animationTimer.invalidate();
    m_animationStart = currentTemperature.get();
    m_animationTarget = target;
    m_animationStep = 0;
    m_animationCompletion = std::move(completion);
    m_animationTimer = m_loop.schedule(
        animationDuration / animationSteps, true, [this] { animationStep(); }, TimerPrecision::precise);
}

void ColorTemperatureService::animationStep()
{
    ++m_animationStep;
    const double fraction = static_cast<double>(m_animationStep) / animationSteps;
    const double span = static_cast<double>(m_animationTarget) - static_cast<double>(m_animationStart);
    apply(saturatedKelvin(static_cast<double>(m_animationStart) + std::trunc(fraction * span)));
    if (m_animationStep >= animationSteps) {
        m_animationTimer.invalidate();
        // Taken out first: the completion may start the next animation.
        auto completion = std::exchange(m_animationCompletion, {});
        if (completion)
            completion();
    }
}

void ColorTemperatureService::apply(std::int64_t kelvin)
{
    currentTemperature = kelvin;
    m_gammaController.setTemperature(kelvin);
}

void ColorTemperatureService::applyAutomaticTarget()
{
    apply(targetTemperature());
}

void ColorTemperatureService::autoWarmthChanged(bool enabled)
{
    if (enabled) {
        animateTemperature(targetTemperature(), [this] { startAutomaticMode(); });
        return;
    }
    m_updateTimer.invalidate();
    // The stored level as it is: out-of-range levels are bounded by the gamma controller.
    animateTemperature(temperatureForWarmth(m_settings.warmthLevel.get()));
}

void ColorTemperatureService::dayOrNightTemperatureChanged()
{
    if (m_settings.autoWarmthEnabled.get())
        applyAutomaticTarget();
}

} // namespace quilo

// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/SettingsModel.h"

#include "core/SettingsManager.h"

#include <QTimer>

#include <algorithm>
#include <limits>

namespace quilo {

SettingsModel::SettingsModel(SettingsManager& settings, QObject* parent) : QObject(parent), m_settings(settings)
{
    m_subscriptions.push_back(settings.unifiedBrightness.changes([this](double) { emit unifiedBrightnessChanged(); }));
    m_subscriptions.push_back(settings.warmthLevel.changes([this](double) { emit warmthLevelChanged(); }));
    m_subscriptions.push_back(settings.autoWarmthEnabled.changes([this](bool) { emit autoWarmthEnabledChanged(); }));
    m_subscriptions.push_back(settings.grayscaleEnabled.changes([this](bool) { emit grayscaleEnabledChanged(); }));
    m_subscriptions.push_back(settings.breakTimerEnabled.changes([this](bool) { emit breakTimerEnabledChanged(); }));
    m_subscriptions.push_back(
        settings.breakDurationSeconds.changes([this](std::int64_t) { emit breakDurationSecondsChanged(); }));
}

SettingsModel::~SettingsModel() = default;

double SettingsModel::unifiedBrightness() const { return m_settings.unifiedBrightness; }
void SettingsModel::setUnifiedBrightness(double value) { m_settings.unifiedBrightness = value; }
double SettingsModel::warmthLevel() const { return m_settings.warmthLevel; }
void SettingsModel::setWarmthLevel(double value) { m_settings.warmthLevel = value; }
bool SettingsModel::autoWarmthEnabled() const { return m_settings.autoWarmthEnabled; }
void SettingsModel::setAutoWarmthEnabled(bool value) { m_settings.autoWarmthEnabled = value; }
bool SettingsModel::grayscaleEnabled() const { return m_settings.grayscaleEnabled; }
void SettingsModel::setGrayscaleEnabled(bool value) { m_settings.grayscaleEnabled = value; }
bool SettingsModel::breakTimerEnabled() const { return m_settings.breakTimerEnabled; }
void SettingsModel::setBreakTimerEnabled(bool value) { m_settings.breakTimerEnabled = value; }

int SettingsModel::breakDurationSeconds() const
{
    const std::int64_t seconds = m_settings.breakDurationSeconds;
    return static_cast<int>(std::clamp<std::int64_t>(seconds, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

void SettingsModel::setAutoWarmthEnabledLater(bool value)
{
    // The model may be gone by then (the popover closed); the context object drops the call.
    QTimer::singleShot(0, this, [this, value] { m_settings.autoWarmthEnabled = value; });
}

} // namespace quilo

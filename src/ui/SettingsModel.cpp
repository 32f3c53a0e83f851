// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/SettingsModel.h"

#include "core/SettingsManager.h"

#include <QTimer>

#include <algorithm>
#include <limits>

namespace quilo {

SettingsModel::SettingsModel(SettingsManager& settings, QObject* parent)
    : QObject(parent), m_settings(settings)
{
    m_subscriptions.push_back(
        settings.unifiedBrightness.changes([this](double) { emit unifiedBrightnessChanged(); }));
    m_subscriptions.push_back(settings.warmthLevel.changes([this](double) { emit warmthLevelChanged(); }));
    m_subscriptions.push_back(
        settings.autoWarmthEnabled.changes([this](bool) { emit autoWarmthEnabledChanged(); }));
    m_subscriptions.push_back(
        settings.grayscaleEnabled.changes([this](bool) { emit grayscaleEnabledChanged(); }));
    m_subscriptions.push_back(
        settings.breakTimerEnabled.changes([this](bool) { emit breakTimerEnabledChanged(); }));
    m_subscriptions.push_back(
        settings.breakDurationSeconds.changes([this](std::int64_t) { emit breakDurationSecondsChanged(); }));
    m_subscriptions.push_back(
        settings.breakIntervalMinutes.changes([this](std::int64_t) { emit breakIntervalMinutesChanged(); }));
    m_subscriptions.push_back(
        settings.suspendDuringMeetings.changes([this](bool) { emit suspendDuringMeetingsChanged(); }));
    m_subscriptions.push_back(
        settings.breakHeadsUpEnabled.changes([this](bool) { emit breakHeadsUpEnabledChanged(); }));
    m_subscriptions.push_back(
        settings.breakHeadsUpSeconds.changes([this](std::int64_t) { emit breakHeadsUpSecondsChanged(); }));
    m_subscriptions.push_back(
        settings.colorTemperatureDay.changes([this](std::int64_t) { emit colorTemperatureDayChanged(); }));
    m_subscriptions.push_back(settings.colorTemperatureNight.changes(
        [this](std::int64_t) { emit colorTemperatureNightChanged(); }));
    m_subscriptions.push_back(
        settings.locationEnabled.changes([this](bool) { emit locationEnabledChanged(); }));
    m_subscriptions.push_back(
        settings.allowFullBlack.changes([this](bool) { emit allowFullBlackChanged(); }));
    m_subscriptions.push_back(
        settings.takeOverDesktopSchedule.changes([this](bool) { emit takeOverDesktopScheduleChanged(); }));
    m_subscriptions.push_back(
        settings.menuBarIcon.changes([this](MenuBarIcon) { emit menuBarIconChanged(); }));
}

SettingsModel::~SettingsModel() = default;

double SettingsModel::unifiedBrightness() const
{
    return m_settings.unifiedBrightness;
}
void SettingsModel::setUnifiedBrightness(double value)
{
    m_settings.unifiedBrightness = value;
}
double SettingsModel::warmthLevel() const
{
    return m_settings.warmthLevel;
}
void SettingsModel::setWarmthLevel(double value)
{
    m_settings.warmthLevel = value;
}
bool SettingsModel::autoWarmthEnabled() const
{
    return m_settings.autoWarmthEnabled;
}
void SettingsModel::setAutoWarmthEnabled(bool value)
{
    m_settings.autoWarmthEnabled = value;
}
bool SettingsModel::grayscaleEnabled() const
{
    return m_settings.grayscaleEnabled;
}
void SettingsModel::setGrayscaleEnabled(bool value)
{
    m_settings.grayscaleEnabled = value;
}
bool SettingsModel::breakTimerEnabled() const
{
    return m_settings.breakTimerEnabled;
}
void SettingsModel::setBreakTimerEnabled(bool value)
{
    m_settings.breakTimerEnabled = value;
}

namespace {

int saturated(std::int64_t value)
{
    return static_cast<int>(
        std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

int SettingsModel::breakDurationSeconds() const
{
    return saturated(m_settings.breakDurationSeconds);
}
void SettingsModel::setBreakDurationSeconds(int value)
{
    m_settings.breakDurationSeconds = value;
}
int SettingsModel::breakIntervalMinutes() const
{
    return saturated(m_settings.breakIntervalMinutes);
}
void SettingsModel::setBreakIntervalMinutes(int value)
{
    m_settings.breakIntervalMinutes = value;
}
bool SettingsModel::suspendDuringMeetings() const
{
    return m_settings.suspendDuringMeetings;
}
void SettingsModel::setSuspendDuringMeetings(bool value)
{
    m_settings.suspendDuringMeetings = value;
}
bool SettingsModel::breakHeadsUpEnabled() const
{
    return m_settings.breakHeadsUpEnabled;
}
void SettingsModel::setBreakHeadsUpEnabled(bool value)
{
    m_settings.breakHeadsUpEnabled = value;
}
int SettingsModel::breakHeadsUpSeconds() const
{
    return saturated(m_settings.breakHeadsUpSeconds);
}
void SettingsModel::setBreakHeadsUpSeconds(int value)
{
    m_settings.breakHeadsUpSeconds = value;
}
int SettingsModel::colorTemperatureDay() const
{
    return saturated(m_settings.colorTemperatureDay);
}
void SettingsModel::setColorTemperatureDay(int value)
{
    m_settings.colorTemperatureDay = value;
}
int SettingsModel::colorTemperatureNight() const
{
    return saturated(m_settings.colorTemperatureNight);
}
void SettingsModel::setColorTemperatureNight(int value)
{
    m_settings.colorTemperatureNight = value;
}
bool SettingsModel::locationEnabled() const
{
    return m_settings.locationEnabled;
}
void SettingsModel::setLocationEnabled(bool value)
{
    m_settings.locationEnabled = value;
}
bool SettingsModel::allowFullBlack() const
{
    return m_settings.allowFullBlack;
}
void SettingsModel::setAllowFullBlack(bool value)
{
    m_settings.allowFullBlack = value;
}
bool SettingsModel::takeOverDesktopSchedule() const
{
    return m_settings.takeOverDesktopSchedule;
}
void SettingsModel::setTakeOverDesktopSchedule(bool value)
{
    m_settings.takeOverDesktopSchedule = value;
}

QString SettingsModel::menuBarIcon() const
{
    const std::string_view raw = rawValue(m_settings.menuBarIcon);
    return QString::fromLatin1(raw.data(), static_cast<qsizetype>(raw.size()));
}

void SettingsModel::setMenuBarIcon(const QString& raw)
{
    if (const auto icon = menuBarIconFromRawValue(raw.toStdString()))
        m_settings.menuBarIcon = *icon;
}

QString SettingsModel::warmthDescription() const
{
    return QString::fromStdString(m_settings.warmthDescription());
}

void SettingsModel::resetToDefaults()
{
    m_settings.resetToDefaults();
}

void SettingsModel::setAutoWarmthEnabledLater(bool value)
{
    // The model may be gone by then (the popover closed); the context object drops the call.
    QTimer::singleShot(0, this, [this, value] { m_settings.autoWarmthEnabled = value; });
}

} // namespace quilo

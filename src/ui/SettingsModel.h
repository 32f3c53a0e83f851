// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/Signal.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace quilo {

class SettingsManager;

// The settings the views bind to. Reading a property reads the store; writing one assigns the
// setting, so the services that watch it react exactly as to any other change. Every
// assignment, from the views or from elsewhere (the brightness keys, a profile, the control
// interface), emits the property's signal.
class SettingsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application over its settings store")
    Q_PROPERTY(double unifiedBrightness READ unifiedBrightness WRITE setUnifiedBrightness NOTIFY
                   unifiedBrightnessChanged)
    Q_PROPERTY(double warmthLevel READ warmthLevel WRITE setWarmthLevel NOTIFY warmthLevelChanged)
    Q_PROPERTY(bool autoWarmthEnabled READ autoWarmthEnabled WRITE setAutoWarmthEnabled NOTIFY
                   autoWarmthEnabledChanged)
    Q_PROPERTY(
        bool grayscaleEnabled READ grayscaleEnabled WRITE setGrayscaleEnabled NOTIFY grayscaleEnabledChanged)
    Q_PROPERTY(bool breakTimerEnabled READ breakTimerEnabled WRITE setBreakTimerEnabled NOTIFY
                   breakTimerEnabledChanged)
    Q_PROPERTY(int breakDurationSeconds READ breakDurationSeconds WRITE setBreakDurationSeconds NOTIFY
                   breakDurationSecondsChanged)
    Q_PROPERTY(int breakIntervalMinutes READ breakIntervalMinutes WRITE setBreakIntervalMinutes NOTIFY
                   breakIntervalMinutesChanged)
    Q_PROPERTY(bool suspendDuringMeetings READ suspendDuringMeetings WRITE setSuspendDuringMeetings NOTIFY
                   suspendDuringMeetingsChanged)
    Q_PROPERTY(bool breakHeadsUpEnabled READ breakHeadsUpEnabled WRITE setBreakHeadsUpEnabled NOTIFY
                   breakHeadsUpEnabledChanged)
    Q_PROPERTY(int breakHeadsUpSeconds READ breakHeadsUpSeconds WRITE setBreakHeadsUpSeconds NOTIFY
                   breakHeadsUpSecondsChanged)
    Q_PROPERTY(int colorTemperatureDay READ colorTemperatureDay WRITE setColorTemperatureDay NOTIFY
                   colorTemperatureDayChanged)
    Q_PROPERTY(int colorTemperatureNight READ colorTemperatureNight WRITE setColorTemperatureNight NOTIFY
                   colorTemperatureNightChanged)
    Q_PROPERTY(
        bool locationEnabled READ locationEnabled WRITE setLocationEnabled NOTIFY locationEnabledChanged)
    Q_PROPERTY(bool allowFullBlack READ allowFullBlack WRITE setAllowFullBlack NOTIFY allowFullBlackChanged)
    // The icon's raw value ("eye", "leaf", "sparkles"); writing any other text changes nothing.
    Q_PROPERTY(QString menuBarIcon READ menuBarIcon WRITE setMenuBarIcon NOTIFY menuBarIconChanged)
    Q_PROPERTY(bool takeOverDesktopSchedule READ takeOverDesktopSchedule WRITE setTakeOverDesktopSchedule
                   NOTIFY takeOverDesktopScheduleChanged)
    // The desktop whose own night-light schedule Quilo may take over ("Plasma"); empty where
    // there is none, and the switch is not shown.
    Q_PROPERTY(QString desktopScheduleName READ desktopScheduleName CONSTANT)
    // "Cool", "Neutral" or "Warm" for the manual warmth.
    Q_PROPERTY(QString warmthDescription READ warmthDescription NOTIFY warmthLevelChanged)

public:
    explicit SettingsModel(SettingsManager& settings, QObject* parent = nullptr);
    ~SettingsModel() override;

    double unifiedBrightness() const;
    void setUnifiedBrightness(double value);
    double warmthLevel() const;
    void setWarmthLevel(double value);
    bool autoWarmthEnabled() const;
    void setAutoWarmthEnabled(bool value);
    bool grayscaleEnabled() const;
    void setGrayscaleEnabled(bool value);
    bool breakTimerEnabled() const;
    void setBreakTimerEnabled(bool value);
    // Saturated at the int range: the overlay only divides by it.
    int breakDurationSeconds() const;
    void setBreakDurationSeconds(int value);
    // The integer settings below are saturated at the int range too.
    int breakIntervalMinutes() const;
    void setBreakIntervalMinutes(int value);
    bool suspendDuringMeetings() const;
    void setSuspendDuringMeetings(bool value);
    bool breakHeadsUpEnabled() const;
    void setBreakHeadsUpEnabled(bool value);
    int breakHeadsUpSeconds() const;
    void setBreakHeadsUpSeconds(int value);
    int colorTemperatureDay() const;
    void setColorTemperatureDay(int value);
    int colorTemperatureNight() const;
    void setColorTemperatureNight(int value);
    bool locationEnabled() const;
    void setLocationEnabled(bool value);
    bool allowFullBlack() const;
    void setAllowFullBlack(bool value);
    QString menuBarIcon() const;
    void setMenuBarIcon(const QString& raw);
    bool takeOverDesktopSchedule() const;
    void setTakeOverDesktopSchedule(bool value);
    QString desktopScheduleName() const { return m_desktopScheduleName; }
    // Set once, before a view reads it.
    void setDesktopScheduleName(const QString& name) { m_desktopScheduleName = name; }
    QString warmthDescription() const;

    // Every setting back to its default at once (the onboarding's flag stays as it is).
    Q_INVOKABLE void resetToDefaults();

    // The Auto/Manual picker's write: one turn of the event loop later, so that the setting
    // never changes while the view that reads it is updating.
    Q_INVOKABLE void setAutoWarmthEnabledLater(bool value);

signals:
    void unifiedBrightnessChanged();
    void warmthLevelChanged();
    void autoWarmthEnabledChanged();
    void grayscaleEnabledChanged();
    void breakTimerEnabledChanged();
    void breakDurationSecondsChanged();
    void breakIntervalMinutesChanged();
    void suspendDuringMeetingsChanged();
    void breakHeadsUpEnabledChanged();
    void breakHeadsUpSecondsChanged();
    void colorTemperatureDayChanged();
    void colorTemperatureNightChanged();
    void locationEnabledChanged();
    void allowFullBlackChanged();
    void menuBarIconChanged();
    void takeOverDesktopScheduleChanged();

private:
    SettingsManager& m_settings;
    QString m_desktopScheduleName;
    std::vector<Subscription> m_subscriptions;
};

} // namespace quilo

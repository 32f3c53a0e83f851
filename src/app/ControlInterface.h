// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/Signal.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QVariantMap>

#include <functional>
#include <vector>

namespace quilo {

class SettingsManager;

// What the control interface can ask of the running application beyond the settings.
struct ControlActions {
    std::function<void()> openPopover;
    std::function<void()> openPreferences;
    std::function<void()> skipBreak;
    std::function<void()> snoozeBreak;
    std::function<void()> quit;
    std::function<QString()> breakState;       // "counting", "active", "paused", "snoozed", "idle"
    std::function<double()> secondsRemaining;  // of the countdown or the running break; 0 otherwise
};

// The session-bus control interface: the settings a keyboard shortcut or a script needs, the
// break state, and the actions of the tray menu. Every property write goes through the
// settings store, so the application reacts exactly as to the popover. Every published change
// is announced with org.freedesktop.DBus.Properties.PropertiesChanged.
class ControlInterface : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "app.quilo.Quilo1")
    Q_PROPERTY(double Brightness READ brightness WRITE setBrightness)
    Q_PROPERTY(double WarmthLevel READ warmthLevel WRITE setWarmthLevel)
    Q_PROPERTY(bool AutoWarmth READ autoWarmth WRITE setAutoWarmth)
    Q_PROPERTY(bool Grayscale READ grayscale WRITE setGrayscale)
    Q_PROPERTY(bool BreakTimerEnabled READ breakTimerEnabled WRITE setBreakTimerEnabled)
    Q_PROPERTY(qlonglong BreakIntervalMinutes READ breakIntervalMinutes WRITE setBreakIntervalMinutes)
    Q_PROPERTY(qlonglong BreakDurationSeconds READ breakDurationSeconds WRITE setBreakDurationSeconds)
    Q_PROPERTY(QString BreakState READ breakState)
    // Read on demand: not announced with PropertiesChanged (it changes every second).
    Q_PROPERTY(double BreakSecondsRemaining READ breakSecondsRemaining)

public:
    ControlInterface(SettingsManager& settings, ControlActions actions, QObject* parent = nullptr);
    ~ControlInterface() override;

    // Exports the object and claims the well-known name. False when another instance owns it.
    bool registerOn(QDBusConnection connection);

    // Announces a change of the break state's kind (the owner calls it whenever the timer
    // publishes; ticks of the same kind are not announced).
    void breakStateChanged();

    double brightness() const;
    void setBrightness(double value);
    double warmthLevel() const;
    void setWarmthLevel(double value);
    bool autoWarmth() const;
    void setAutoWarmth(bool value);
    bool grayscale() const;
    void setGrayscale(bool value);
    bool breakTimerEnabled() const;
    void setBreakTimerEnabled(bool value);
    qlonglong breakIntervalMinutes() const;
    void setBreakIntervalMinutes(qlonglong value);
    qlonglong breakDurationSeconds() const;
    void setBreakDurationSeconds(qlonglong value);
    QString breakState() const;
    double breakSecondsRemaining() const;

public Q_SLOTS:
    Q_SCRIPTABLE void OpenPopover();
    Q_SCRIPTABLE void OpenPreferences();
    Q_SCRIPTABLE void SkipBreak();
    Q_SCRIPTABLE void SnoozeBreak();
    Q_SCRIPTABLE void Quit();

private:
    void announce(const QVariantMap& changed);
    bool rejectNonFinite(double value);

    SettingsManager& m_settings;
    ControlActions m_actions;
    QDBusConnection m_connection{QString()};
    QString m_announcedBreakState;
    std::vector<Subscription> m_subscriptions;
};

// Asks the instance that owns the well-known name to open its popover. True when it answered.
bool handOverToRunningInstance(QDBusConnection connection);

}  // namespace quilo

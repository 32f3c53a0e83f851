// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/Signal.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QDBusVirtualObject>
#include <QObject>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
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
    std::function<QString()> breakPauseReason; // while paused "meeting", "call", "away" or "user"; else ""
    std::function<double()> secondsRemaining;  // of the countdown or the running break; 0 otherwise
};

// The session-bus control interface `app.quilo.Quilo1` at /app/quilo/Quilo: the settings a
// keyboard shortcut or a script needs, the break state, and the actions of the tray menu.
//
// Every message is handled here rather than by Qt's automatic export, so that exactly the
// interface below is on the bus (no QObject properties such as objectName) and every input is
// checked before it reaches the settings:
// - Properties: Brightness and WarmthLevel (d, clamped to [0, 1]), AutoWarmth, Grayscale and
//   BreakTimerEnabled (b), BreakIntervalMinutes (x, 1–1440) and BreakDurationSeconds (x,
//   1–3600), and the read-only BreakState (s), BreakPauseReason (s) and BreakSecondsRemaining
//   (d). A non-finite number, a value of the wrong type or an oversized argument is refused
//   with InvalidArgs; a read reports the value Quilo works with (a hand-edited brightness of 7
//   reads as 1).
// - Methods: OpenPopover, OpenPreferences, SkipBreak, SnoozeBreak, Quit.
// - WindowActivated(s resourceClass, s resourceName), only where the session's compositor
//   reports the active window through a script of its own (KWin): taken only from the bus peer
//   that owns the compositor's name at that moment (its unique name, checked against the bus's
//   owner of the name), refused with AccessDenied from anyone else; two strings of at most
//   `maxStringArgument` characters, else InvalidArgs. Reports are applied like writes, the
//   last of a turn winning.
// - Calls sent without waiting for a reply (dbus-send without --print-reply) are acted on all
//   the same; only the reply is left out.
// - Writes go through the settings store, so the application reacts exactly as to the popover,
//   and every published change is announced with PropertiesChanged (the break state when its
//   kind changes; the remaining seconds are read on demand). Writes and actions are applied
//   once per turn of the main loop, the last value winning: a client that floods the interface
//   makes cheap replies, not a screen update per message, so other callers keep being answered.
class ControlInterface : public QDBusVirtualObject {
    Q_OBJECT

public:
    // Longest string argument taken: every real one is a short name.
    static constexpr qsizetype maxStringArgument = 256;

    ControlInterface(SettingsManager& settings, ControlActions actions, QObject* parent = nullptr);
    ~ControlInterface() override;

    // Exports the object and claims the well-known name. False when another instance owns it.
    bool registerOn(QDBusConnection connection);

    // Takes WindowActivated reports from whoever owns `reporterName` on the bus (followed as
    // the name changes hands) and hands each to `sink` on the main loop. Call after registerOn.
    void
    acceptWindowReports(const QString& reporterName,
                        std::function<void(const QString& resourceClass, const QString& resourceName)> sink);

    // Announces a change of the break state's kind (the owner calls it whenever the timer
    // publishes; ticks of the same kind are not announced).
    void breakStateChanged();

    // QDBusVirtualObject
    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    struct Property;
    static const std::vector<Property>& properties();
    static const Property* findProperty(const QString& name);
    static const std::map<QString, std::function<void()> ControlActions::*>& methods();

    void handlePropertyCall(const QDBusMessage& message, const QDBusConnection& connection);
    void handleMethodCall(const QDBusMessage& message, const QDBusConnection& connection);
    void handleWindowReport(const QDBusMessage& message, const QDBusConnection& connection);
    QVariant read(const Property& property) const;
    void schedule();
    void applyScheduled();
    void announce(const QVariantMap& changed);

    SettingsManager& m_settings;
    ControlActions m_actions;
    QDBusConnection m_connection{QString()};
    QString m_announcedBreakState;
    QString m_announcedPauseReason;
    std::vector<Subscription> m_subscriptions;
    // Property writes waiting for the next turn of the loop, by property name (last one wins),
    // and the actions asked for meanwhile (each once).
    std::map<const Property*, QVariant> m_pendingWrites;
    std::vector<std::function<void()> ControlActions::*> m_pendingActions;
    bool m_applyPosted = false;
    // Window reports: the name allowed to send them, its present owner, where they go, and the
    // last one waiting for the next turn of the loop.
    QString m_reporterName;
    QString m_reporterOwner;
    std::unique_ptr<QDBusServiceWatcher> m_reporterWatch;
    std::function<void(const QString&, const QString&)> m_windowSink;
    std::optional<std::pair<QString, QString>> m_pendingWindow;
    // Messages since memory was last handed back to the system (see applyScheduled).
    int m_messagesSinceTrim = 0;
};

// Asks the instance that owns the well-known name to open its popover. True when it answered.
bool handOverToRunningInstance(QDBusConnection connection);

} // namespace quilo

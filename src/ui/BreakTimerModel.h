// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/Published.h"
#include "breaks/BreakRecords.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace quilo {

// The break timer's published state as the views read it: the case, the seconds left, and the
// two texts made from it. `stateChanged` fires on every publication, also of an equal state,
// so a view redraws whenever the timer ticks. A snooze publishes nothing until it ends, so
// while snoozed the status line is refreshed every second by the model itself.
class BreakTimerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application over the break timer's state")
    Q_PROPERTY(Kind kind READ kind NOTIFY stateChanged)
    Q_PROPERTY(bool isActive READ isActive NOTIFY stateChanged)
    Q_PROPERTY(double timeRemaining READ timeRemaining NOTIFY stateChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusTextChanged)
    Q_PROPERTY(QString countdownText READ countdownText NOTIFY stateChanged)

public:
    enum class Kind { Counting, Active, Paused, Snoozed, Idle };
    Q_ENUM(Kind)

    // `now` is the wall clock the snooze's end is measured against.
    explicit BreakTimerModel(Published<BreakState>& state, std::function<TimePoint()> now = systemNow,
                             QObject* parent = nullptr);

    static TimePoint systemNow();

    Kind kind() const;
    bool isActive() const;
    // Seconds left while counting or in a break; 0 otherwise.
    double timeRemaining() const;
    // The popover's status line ("19m left", "Break: 12s", "In meeting", …).
    QString statusText() const;
    // The overlay ring's label ("12s"; "0s" outside a break).
    QString countdownText() const;

signals:
    void stateChanged();
    void statusTextChanged();

private:
    void onState();

    Published<BreakState>& m_state;
    std::function<TimePoint()> m_now;
    QTimer m_snoozeTick;
    Subscription m_subscription;
};

} // namespace quilo

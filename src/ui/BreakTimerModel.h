// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/Published.h"
#include "breaks/BreakRecords.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quilo {

// The break timer's published state as the views read it: the case, the seconds left, and the
// two texts made from it. `stateChanged` fires on every publication, also of an equal state,
// so a view redraws whenever the timer ticks.
class BreakTimerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application over the break timer's state")
    Q_PROPERTY(Kind kind READ kind NOTIFY stateChanged)
    Q_PROPERTY(bool isActive READ isActive NOTIFY stateChanged)
    Q_PROPERTY(double timeRemaining READ timeRemaining NOTIFY stateChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY stateChanged)
    Q_PROPERTY(QString countdownText READ countdownText NOTIFY stateChanged)

public:
    enum class Kind { Counting, Active, Paused, Snoozed, Idle };
    Q_ENUM(Kind)

    explicit BreakTimerModel(Published<BreakState>& state, QObject* parent = nullptr);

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

private:
    Published<BreakState>& m_state;
    Subscription m_subscription;
};

} // namespace quilo

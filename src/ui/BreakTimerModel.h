// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/Published.h"
#include "base/RunLoop.h"
#include "breaks/BreakRecords.h"
#include "ui/BreakTimerSource.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace quilo {

// The break timer's state as the views read it: the case, the seconds left, and the two texts
// made from it. Every transition reaches the model. While a view shows it (`show()`), the model
// also wakes at the next moment one of its texts changes (the status line's minute, the ring's
// second, a snooze's remaining time) and at no other, and reads the timer's state as of that
// second; with nothing shown it schedules nothing. `stateChanged` and `statusTextChanged` fire
// at every transition and wake-up, also when nothing changed.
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

    explicit BreakTimerModel(BreakTimerSource source, QObject* parent = nullptr);
    ~BreakTimerModel() override;

    static TimePoint systemNow();

    // Held by a view while it is on screen; the model keeps what it shows to the second.
    [[nodiscard]] Subscription show();

    Kind kind() const;
    bool isActive() const;
    // Seconds left while counting or in a break; 0 otherwise.
    double timeRemaining() const;
    // The popover's status line ("19m left", "Break: 12s", "In meeting", …).
    QString statusText() const { return m_statusText; }
    // The overlay ring's label ("12s"; "0s" outside a break).
    QString countdownText() const { return m_countdownText; }

signals:
    void stateChanged();
    void statusTextChanged();

private:
    void refresh();

    BreakTimerSource m_source;
    BreakState m_state = BreakState::idle();
    QString m_statusText;
    QString m_countdownText;
    int m_viewers = 0;
    Timer m_wake;
    Subscription m_subscription;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace quilo

// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/BreakTimerModel.h"

#include "ui/Formatting.h"

namespace quilo {

BreakTimerModel::BreakTimerModel(Published<BreakState>& state, std::function<TimePoint()> now,
                                 QObject* parent)
    : QObject(parent), m_state(state), m_now(std::move(now))
{
    m_snoozeTick.setInterval(1000);
    connect(&m_snoozeTick, &QTimer::timeout, this, &BreakTimerModel::statusTextChanged);
    m_subscription = state.sink([this](const BreakState&) { onState(); });
}

TimePoint BreakTimerModel::systemNow()
{
    return std::chrono::time_point_cast<Seconds>(std::chrono::system_clock::now());
}

void BreakTimerModel::onState()
{
    if (m_state.get().tag() == BreakState::Tag::snoozed)
        m_snoozeTick.start();
    else
        m_snoozeTick.stop();
    emit stateChanged();
    emit statusTextChanged();
}

BreakTimerModel::Kind BreakTimerModel::kind() const
{
    switch (m_state.get().tag()) {
    case BreakState::Tag::counting:
        return Kind::Counting;
    case BreakState::Tag::active:
        return Kind::Active;
    case BreakState::Tag::paused:
        return Kind::Paused;
    case BreakState::Tag::snoozed:
        return Kind::Snoozed;
    case BreakState::Tag::idle:
        break;
    }
    return Kind::Idle;
}

bool BreakTimerModel::isActive() const { return m_state.get().tag() == BreakState::Tag::active; }

double BreakTimerModel::timeRemaining() const { return m_state.get().timeRemaining().value_or(0.0); }

QString BreakTimerModel::statusText() const
{
    return QString::fromStdString(breakStatusText(m_state.get(), m_now()));
}

QString BreakTimerModel::countdownText() const { return QString::fromStdString(breakCountdownText(m_state.get())); }

} // namespace quilo

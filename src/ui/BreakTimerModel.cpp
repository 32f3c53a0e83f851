// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/BreakTimerModel.h"

#include "ui/Formatting.h"

namespace quilo {

BreakTimerModel::BreakTimerModel(Published<BreakState>& state, QObject* parent)
    : QObject(parent), m_state(state), m_subscription(state.changes([this](const BreakState&) { emit stateChanged(); }))
{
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

QString BreakTimerModel::statusText() const { return QString::fromStdString(breakStatusText(m_state.get())); }

QString BreakTimerModel::countdownText() const { return QString::fromStdString(breakCountdownText(m_state.get())); }

} // namespace quilo

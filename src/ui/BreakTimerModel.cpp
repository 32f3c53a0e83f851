// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/BreakTimerModel.h"

#include "ui/Formatting.h"

namespace quilo {

BreakTimerModel::BreakTimerModel(BreakTimerSource source, QObject* parent)
    : QObject(parent), m_source(std::move(source))
{
    m_subscription = m_source.transitions->sink([this](const BreakState&) { refresh(); });
}

BreakTimerModel::~BreakTimerModel() = default;

TimePoint BreakTimerModel::systemNow()
{
    return std::chrono::time_point_cast<Seconds>(std::chrono::system_clock::now());
}

Subscription BreakTimerModel::show()
{
    ++m_viewers;
    // What the view shows first is as of now, not as of the last transition.
    refresh();
    std::weak_ptr<bool> alive = m_alive;
    return Subscription([this, alive] {
        if (!alive.lock())
            return;
        if (--m_viewers == 0)
            m_wake.invalidate();
    });
}

void BreakTimerModel::refresh()
{
    m_state = m_source.current();
    const TimePoint now = m_source.loop->now();
    m_statusText = QString::fromStdString(breakStatusText(m_state, now));
    m_countdownText = QString::fromStdString(breakCountdownText(m_state));
    m_wake.invalidate();
    if (m_viewers > 0) {
        if (const auto next = secondsUntilBreakTextChanges(m_state, now, m_source.secondsToNextTick()))
            m_wake = m_source.loop->schedule(*next, false, [this] { refresh(); });
    }
    emit stateChanged();
    emit statusTextChanged();
}

BreakTimerModel::Kind BreakTimerModel::kind() const
{
    switch (m_state.tag()) {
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

bool BreakTimerModel::isActive() const
{
    return m_state.tag() == BreakState::Tag::active;
}

double BreakTimerModel::timeRemaining() const
{
    return m_state.timeRemaining().value_or(0.0);
}

} // namespace quilo

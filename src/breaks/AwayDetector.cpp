// SPDX-License-Identifier: GPL-3.0-or-later
#include "breaks/AwayDetector.h"

#include "core/SettingsManager.h"

#include <algorithm>

namespace quilo {

AwayDetector::AwayDetector(SettingsManager& settings, IdleMonitor& idleMonitor,
                           SessionMonitor& sessionMonitor, RunLoop& loop)
    : isAway(false), m_settings(settings), m_idleMonitor(idleMonitor), m_sessionMonitor(sessionMonitor),
      m_loop(loop)
{
}

AwayDetector::~AwayDetector() = default;

AwayDetector& AwayDetector::shared()
{
    static auto* instance = new AwayDetector(SettingsManager::shared(), Platform::current().idleMonitor,
                                             Platform::current().sessionMonitor, RunLoop::main());
    return *instance;
}

double AwayDetector::awayAfterSeconds() const
{
    return static_cast<double>(
        std::clamp(m_settings.awayAfterSeconds.get(), minimumAwayAfterSeconds, maximumAwayAfterSeconds));
}

double AwayDetector::secondsAway() const
{
    return std::max(0.0, secondsBetween(m_since, m_loop.now()));
}

void AwayDetector::startMonitoring()
{
    if (m_monitoring)
        return;
    m_monitoring = true;
    m_lockObserver = m_sessionMonitor.onLockedChanged([this](bool locked) { lockChanged(locked); });
    m_sleepObserver = m_sessionMonitor.onWillSleep([this] { willSleep(); });
    m_wakeObserver = m_sessionMonitor.onDidWake([this](double slept) { didWake(slept); });
    m_thresholdSubscription = m_settings.awayAfterSeconds.changes([this](const std::int64_t&) {
        // The user is back in this respect until the new threshold says otherwise.
        idleChanged(false, m_loop.now());
        watchIdle();
    });
    watchIdle();
    if (m_sessionMonitor.isLocked())
        lockChanged(true);
}

void AwayDetector::stopMonitoring()
{
    m_monitoring = false;
    m_idleWatch.cancel();
    m_lockObserver.cancel();
    m_sleepObserver.cancel();
    m_wakeObserver.cancel();
    m_thresholdSubscription.cancel();
    m_idle = m_locked = m_asleep = false;
    if (isAway.get())
        isAway = false;
}

bool AwayDetector::checkIdleNow()
{
    if (m_monitoring && !m_idle) {
        const auto idle = m_idleMonitor.idleSeconds();
        if (idle && *idle >= awayAfterSeconds())
            idleChanged(true, m_loop.now() - Seconds(*idle));
    }
    return isAway.get();
}

void AwayDetector::watchIdle()
{
    m_idleWatch = m_idleMonitor.watchIdle(
        awayAfterSeconds(),
        [this](double idleSeconds) { idleChanged(true, m_loop.now() - Seconds(idleSeconds)); },
        [this] { idleChanged(false, m_loop.now()); });
}

void AwayDetector::idleChanged(bool idle, TimePoint since)
{
    if (idle == m_idle)
        return;
    m_idle = idle;
    reconsider(since, true);
}

void AwayDetector::lockChanged(bool locked)
{
    if (locked == m_locked)
        return;
    m_locked = locked;
    reconsider(m_loop.now());
}

void AwayDetector::willSleep()
{
    if (m_asleep)
        return;
    m_asleep = true;
    reconsider(m_loop.now());
}

void AwayDetector::didWake(double sleptSeconds)
{
    // The report of going to sleep may never have been seen (the process was frozen first):
    // the system's own measure of the sleep says when it began.
    const TimePoint fellAsleep = m_loop.now() - Seconds(std::max(0.0, sleptSeconds));
    if (!m_asleep) {
        m_asleep = true;
        reconsider(fellAsleep);
    } else if (fellAsleep < m_since) {
        m_since = fellAsleep;
    }
    m_asleep = false;
    reconsider(m_loop.now());
}

void AwayDetector::reconsider(TimePoint reasonBegan, bool unnoticed)
{
    const bool away = m_idle || m_locked || m_asleep;
    if (away && !isAway.get()) {
        m_since = std::min(reasonBegan, m_loop.now());
        m_secondsBeforeNoticed = unnoticed ? secondsAway() : 0.0;
        isAway = true;
    } else if (away) {
        // Another reason joined (an idle user locks the screen): the absence began with the
        // earliest of them.
        m_since = std::min(m_since, reasonBegan);
    } else if (isAway.get()) {
        isAway = false;
    }
}

} // namespace quilo

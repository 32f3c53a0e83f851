// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sim/SimUpdater.h"

namespace quilo {

void SimUpdater::setCanCheckForUpdates(bool canCheck)
{
    m_canCheck = canCheck;
    m_canCheckObservers.post(canCheck);
}

std::optional<PlatformError> SimUpdater::startUpdater()
{
    ++m_starts;
    return m_startError;
}

Subscription SimUpdater::sinkCanCheckForUpdates(std::function<void(bool)> observer)
{
    observer(m_canCheck);
    return m_canCheckObservers.subscribe(std::move(observer));
}

Subscription SimUpdater::onUpdateCycleFinished(
    std::function<void(UpdateCheck check, const std::optional<PlatformError>& error)> observer)
{
    return m_cycleObservers.subscribe(std::move(observer));
}

} // namespace quilo

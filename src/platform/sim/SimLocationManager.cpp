// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sim/SimLocationManager.h"

namespace quilo {

void SimLocationManager::changeAuthorization(LocationAuthorization status)
{
    m_status = status;
    m_authorization.post(status);
}

void SimLocationManager::requestWhenInUseAuthorization()
{
    ++m_requests;
    if (m_answer)
        changeAuthorization(*m_answer);
}

void SimLocationManager::startUpdatingLocation()
{
    ++m_starts;
    m_updating = true;
    const bool authorized = m_status == LocationAuthorization::authorizedAlways ||
                            m_status == LocationAuthorization::authorizedWhenInUse;
    if (authorized && m_automaticFix)
        m_locations.post(std::vector<Location>{*m_automaticFix});
}

void SimLocationManager::stopUpdatingLocation()
{
    ++m_stops;
    m_updating = false;
}

Subscription
SimLocationManager::onLocationsUpdated(std::function<void(const std::vector<Location>&)> observer)
{
    return m_locations.subscribe(std::move(observer));
}

Subscription SimLocationManager::onError(std::function<void(const PlatformError&)> observer)
{
    return m_errors.subscribe(std::move(observer));
}

Subscription SimLocationManager::onAuthorizationChanged(std::function<void(LocationAuthorization)> observer)
{
    // The system reports the present status once to every new observer.
    return m_authorization.subscribeAndReport(std::move(observer),
                                              [this] { return std::make_tuple(m_status); });
}

} // namespace quilo

// SPDX-License-Identifier: GPL-3.0-or-later
#include "colour/LocationService.h"

#include "core/SettingsManager.h"

#include <cmath>

namespace quilo {

LocationService::LocationService(LocationManager& locationManager, SettingsManager& settings)
    : m_locationManager(locationManager), m_settings(settings)
{
    // The subscriptions are members: no report reaches this object after it is gone.
    m_locationsSubscription = m_locationManager.onLocationsUpdated(
        [this](const std::vector<Location>& locations) { didUpdateLocations(locations); });
    m_errorSubscription = m_locationManager.onError([this](const PlatformError& error) { didFail(error); });
    m_authorizationSubscription =
        m_locationManager.onAuthorizationChanged([this](LocationAuthorization) { didChangeAuthorization(); });
    authorizationStatus = m_locationManager.authorizationStatus();
}

LocationService& LocationService::shared()
{
    static LocationService* instance =
        new LocationService(Platform::current().locationManager, SettingsManager::shared());
    return *instance;
}

bool LocationService::isUsable(const Location& location)
{
    return std::isfinite(location.latitude) && std::isfinite(location.longitude) &&
           std::fabs(location.latitude) <= 90 && std::fabs(location.longitude) <= 180;
}

void LocationService::didUpdateLocations(const std::vector<Location>& locations)
{
    // Location services have been seen to hand out NaN or off-the-globe coordinates; such a fix
    // would only turn into fallback sun times, so it is dropped as if it had never come, and
    // updating goes on until a usable one arrives.
    const Location* last = nullptr;
    for (const Location& location : locations) {
        if (isUsable(location))
            last = &location;
    }
    if (!last)
        return;
    const Location fix = *last;
    currentLocation = fix;
    if (auto delegate = m_delegate.lock())
        delegate->locationServiceDidReceiveLocation(fix);
    // One fix per request: the next comes with the daily refresh or a new authorisation.
    m_locationManager.stopUpdatingLocation();
}

void LocationService::didFail(const PlatformError& error)
{
    // The last fix stays valid; nothing retries.
    if (auto delegate = m_delegate.lock())
        delegate->locationServiceDidFail(error);
}

void LocationService::didChangeAuthorization()
{
    const LocationAuthorization status = m_locationManager.authorizationStatus();
    authorizationStatus = status;
    if (auto delegate = m_delegate.lock())
        delegate->locationServiceDidChangeAuthorization(status);

    if (status == LocationAuthorization::authorizedAlways) {
        m_settings.locationEnabled = true;
        // A subscriber of the setting may have asked the manager something meanwhile; start
        // only while the permission still holds.
        if (m_locationManager.authorizationStatus() == LocationAuthorization::authorizedAlways)
            m_locationManager.startUpdatingLocation();
    } else if (status == LocationAuthorization::denied) {
        m_settings.locationEnabled = false;
    }
}

} // namespace quilo

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/Published.h"
#include "base/Signal.h"
#include "platform/Platform.h"

#include <memory>
#include <optional>
#include <vector>

namespace quilo {

class SettingsManager;

// An optional observer of the location service, told of everything the system reports.
class LocationDelegate {
public:
    virtual ~LocationDelegate() = default;
    virtual void locationServiceDidReceiveLocation(const Location& location) = 0;
    virtual void locationServiceDidFail(const PlatformError& error) = 0;
    virtual void locationServiceDidChangeAuthorization(LocationAuthorization status) = 0;
};

// One coarse position fix for the sun schedule, and the authorisation to get it. Publishes the
// last fix and the last reported authorisation, keeps the setting `locationEnabled` in step
// with what the user grants or denies, and stops updating as soon as one fix has arrived.
// Nothing is stored: the position lives in memory only.
class LocationService {
public:
    // Subscribes to the manager's reports and reads its present authorisation. The manager
    // reports that authorisation once more on the run loop, which is when a granted permission
    // first starts updating.
    LocationService(LocationManager& locationManager, SettingsManager& settings);
    LocationService(const LocationService&) = delete;
    LocationService& operator=(const LocationService&) = delete;

    // The process-wide instance over the platform's location manager.
    static LocationService& shared();

    // The last usable fix received; none until one arrives.
    Published<std::optional<Location>> currentLocation;
    // The last authorisation state reported. Only `authorizedAlways` counts as authorised and
    // only `denied` as denied.
    Published<LocationAuthorization> authorizationStatus{LocationAuthorization::notDetermined};

    // Permission requests and the daily refresh go to the manager directly.
    LocationManager& locationManager() const { return m_locationManager; }

    // Held weakly: a delegate that is gone is simply not told.
    void setDelegate(std::weak_ptr<LocationDelegate> delegate) { m_delegate = std::move(delegate); }

    // A fix lies on the globe: finite coordinates within ±90 and ±180 degrees.
    static bool isUsable(const Location& location);

private:
    void didUpdateLocations(const std::vector<Location>& locations);
    void didFail(const PlatformError& error);
    void didChangeAuthorization();

    LocationManager& m_locationManager;
    SettingsManager& m_settings;
    std::weak_ptr<LocationDelegate> m_delegate;
    Subscription m_locationsSubscription;
    Subscription m_errorSubscription;
    Subscription m_authorizationSubscription;
};

} // namespace quilo

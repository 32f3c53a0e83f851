// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Platform.h"
#include "platform/sim/SimObservers.h"

#include <optional>
#include <vector>

namespace quilo {

// A location manager whose answers the test gives. Every report is posted on the run loop.
class SimLocationManager : public LocationManager {
public:
    explicit SimLocationManager(RunLoop& loop) : m_locations(loop), m_errors(loop), m_authorization(loop) {}

    // Scripting.
    // The status changes (or is reported again) and a report is posted.
    void changeAuthorization(LocationAuthorization status);
    // Fixes arrive (posted), whether or not updating was started: the test decides.
    void deliverLocations(const std::vector<Location>& locations) { m_locations.post(locations); }
    void fail(const PlatformError& error) { m_errors.post(error); }
    // When set, each authorisation request is answered with this status (as changeAuthorization).
    void setAnswerToRequest(std::optional<LocationAuthorization> answer) { m_answer = answer; }
    // When set, each start of updating while authorised (3 or 4) delivers this fix.
    void setAutomaticFix(std::optional<Location> fix) { m_automaticFix = fix; }

    // Records.
    int authorizationRequests() const { return m_requests; }
    int startCount() const { return m_starts; }
    int stopCount() const { return m_stops; }
    bool isUpdating() const { return m_updating; }

    // LocationManager
    LocationAuthorization authorizationStatus() const override { return m_status; }
    void requestWhenInUseAuthorization() override;
    void startUpdatingLocation() override;
    void stopUpdatingLocation() override;
    [[nodiscard]] Subscription
    onLocationsUpdated(std::function<void(const std::vector<Location>&)> observer) override;
    [[nodiscard]] Subscription onError(std::function<void(const PlatformError&)> observer) override;
    [[nodiscard]] Subscription
    onAuthorizationChanged(std::function<void(LocationAuthorization)> observer) override;

private:
    SimObservers<const std::vector<Location>&> m_locations;
    SimObservers<const PlatformError&> m_errors;
    SimObservers<LocationAuthorization> m_authorization;
    LocationAuthorization m_status = LocationAuthorization::notDetermined;
    std::optional<LocationAuthorization> m_answer;
    std::optional<Location> m_automaticFix;
    int m_requests = 0;
    int m_starts = 0;
    int m_stops = 0;
    bool m_updating = false;
};

} // namespace quilo

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/Signal.h"
#include "platform/Platform.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <functional>
#include <optional>
#include <vector>

class QDBusServiceWatcher;

namespace quilo {

// One coarse location through GeoClue2 on the system bus.
//
// GeoClue has no separate permission request: whether this application may have a location is
// decided (by GeoClue's configuration and the desktop's agent) when a client starts. So asking
// for permission creates a client (Manager.GetClient, DesktopId "quilo", city accuracy) and
// starts it:
//   - the start succeeds → `authorizedAlways`;
//   - GeoClue refuses with AccessDenied → `denied`;
//   - there is no GeoClue (no such service, no system bus, a service without the interface)
//     → `restricted`;
//   - anything else (a timeout, an internal error) → an error report; the status stays as it was
//     and a later request tries again.
// The status is `notDetermined` until the first request (nothing is remembered across runs).
// A request while authorised does nothing; after a refusal or an absent service it asks again.
// The status is reported only when it changes (and once to every new observer).
//
// While updates are wanted (start … stop) and the status is authorised, the client runs and
// every LocationUpdated becomes one fix read from the new Location object (Latitude,
// Longitude, Accuracy, Timestamp). A fix with NaN or out-of-range coordinates, or a negative or
// NaN accuracy, is dropped. Starting while the client is already running delivers the client's
// present location, if it has one. A client started only to ask for permission is stopped again
// unless updates were wanted by the time the answer was reported, so GeoClue does not keep
// locating for nobody. If GeoClue goes away or is replaced while a start is on its way or
// updates are wanted, a new client is made (once, until a start succeeds again).
//
// Every call is asynchronous with a timeout; reports arrive from the Qt event loop, never inside
// the call that caused them. Main thread only.
class GeoClueLocationManager : public QObject, public LocationManager {
    Q_OBJECT

public:
    static constexpr const char* serviceName = "org.freedesktop.GeoClue2";
    static constexpr const char* managerPath = "/org/freedesktop/GeoClue2/Manager";
    static constexpr const char* desktopId = "quilo";
    static constexpr unsigned cityAccuracy = 4; // GClueAccuracyLevel CITY
    // Long enough for the desktop's agent to ask the user when the client starts.
    static constexpr int defaultCallTimeoutMs = 60000;

    // `systemBus` is the system bus connection (tests pass a private bus).
    explicit GeoClueLocationManager(QDBusConnection systemBus = QDBusConnection::systemBus(),
                                    int callTimeoutMs = defaultCallTimeoutMs);
    ~GeoClueLocationManager() override;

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

private slots:
    void handleLocationUpdated(const QDBusObjectPath& oldLocation, const QDBusObjectPath& newLocation);

private:
    using ReplyHandler = std::function<void(const QDBusMessage& reply)>;

    void handleServiceOwnerChanged(const QString& oldOwner, const QString& newOwner);
    void call(const QString& path, const QString& interface, const QString& method,
              const QVariantList& arguments, ReplyHandler done);
    // GetClient (once), then the client's properties, then Start.
    void startClient();
    void setClientProperties();
    void sendStart();
    void readClientLocation();
    void stopClient();
    void forgetClient();
    // An error while making or starting the client: a status or an error report.
    void clientFailed(const QDBusMessage& error);
    void readLocation(const QString& locationPath);
    void setStatus(LocationAuthorization status);
    void reportError(const PlatformError& error);

    QDBusConnection m_bus;
    int m_callTimeoutMs;
    QDBusServiceWatcher* m_serviceWatcher;
    LocationAuthorization m_status = LocationAuthorization::notDetermined;
    QString m_clientPath;     // empty until GetClient answered
    bool m_starting = false;  // GetClient … Start on its way
    bool m_running = false;   // the client was started and not stopped since
    bool m_wantUpdates = false;
    QString m_lastReadPath;   // the Location object last read since updates were started
    int m_generation = 0;     // bumped when GeoClue's owner changes: older answers are stale
    bool m_restartAllowed = true; // one new client after GeoClue went away, until a start succeeds
    Signal<const std::vector<Location>&> m_locations;
    Signal<const PlatformError&> m_errors;
    Signal<LocationAuthorization> m_authorization;
};

} // namespace quilo

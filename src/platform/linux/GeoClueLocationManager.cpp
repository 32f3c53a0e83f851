// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/GeoClueLocationManager.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QPointer>
#include <QVariantMap>

#include <chrono>
#include <cmath>

namespace quilo {
namespace {

const QString managerInterface = QStringLiteral("org.freedesktop.GeoClue2.Manager");
const QString clientInterface = QStringLiteral("org.freedesktop.GeoClue2.Client");
const QString locationInterface = QStringLiteral("org.freedesktop.GeoClue2.Location");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// Errors that mean there is no usable GeoClue on this machine (rather than a refusal or a
// passing failure): nobody owns or can start the name, there is no bus, or whatever answers
// is not GeoClue.
bool meansNoService(const QDBusError& error)
{
    switch (error.type()) {
    case QDBusError::ServiceUnknown:
    case QDBusError::NoServer:
    case QDBusError::Disconnected:
    case QDBusError::UnknownObject:
    case QDBusError::UnknownInterface:
    case QDBusError::UnknownMethod:
        return true;
    default:
        break;
    }
    const QString name = error.name();
    return name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner") ||
           name.startsWith(QLatin1String("org.freedesktop.DBus.Error.Spawn."));
}

PlatformError errorFrom(const QDBusError& error)
{
    const QString text = error.message().isEmpty() ? error.name() : error.message();
    return PlatformError{text.toStdString(), static_cast<int>(error.type())};
}

std::optional<double> doubleIn(const QVariantMap& properties, const QString& name)
{
    const QVariant value = properties.value(name);
    if (value.metaType().id() != QMetaType::Double)
        return std::nullopt;
    return value.toDouble();
}

// GeoClue's Timestamp is (seconds, microseconds) since the epoch; the time of reading stands in
// when it is missing or malformed.
TimePoint timestampIn(const QVariantMap& properties)
{
    const QVariant value = properties.value(QStringLiteral("Timestamp"));
    if (value.canConvert<QDBusArgument>()) {
        const auto argument = value.value<QDBusArgument>();
        if (argument.currentSignature() == QLatin1String("(tt)")) {
            quint64 seconds = 0;
            quint64 microseconds = 0;
            argument.beginStructure();
            argument >> seconds >> microseconds;
            argument.endStructure();
            if (seconds > 0)
                return timePointFromEpoch(static_cast<double>(seconds) + static_cast<double>(microseconds) / 1e6);
        }
    }
    return std::chrono::time_point_cast<Seconds>(std::chrono::system_clock::now());
}

std::optional<Location> locationFrom(const QVariantMap& properties)
{
    const auto latitude = doubleIn(properties, QStringLiteral("Latitude"));
    const auto longitude = doubleIn(properties, QStringLiteral("Longitude"));
    const auto accuracy = doubleIn(properties, QStringLiteral("Accuracy"));
    if (!latitude || !longitude || !accuracy)
        return std::nullopt;
    // Also rejects NaN: every comparison with NaN is false.
    const bool valid = *latitude >= -90 && *latitude <= 90 && *longitude >= -180 && *longitude <= 180 &&
                       *accuracy >= 0 && std::isfinite(*accuracy);
    if (!valid)
        return std::nullopt;
    return Location{*latitude, *longitude, *accuracy, timestampIn(properties)};
}

} // namespace

GeoClueLocationManager::GeoClueLocationManager(QDBusConnection systemBus, int callTimeoutMs)
    : m_bus(std::move(systemBus)),
      m_callTimeoutMs(callTimeoutMs),
      m_serviceWatcher(new QDBusServiceWatcher(QString::fromLatin1(serviceName), m_bus,
                                               QDBusServiceWatcher::WatchForOwnerChange, this))
{
    connect(m_serviceWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString& oldOwner, const QString& newOwner) {
                handleServiceOwnerChanged(oldOwner, newOwner);
            });
}

GeoClueLocationManager::~GeoClueLocationManager()
{
    // GeoClue drops our client when our connection closes; the shared system bus connection
    // outlives us, so say so explicitly. Nobody waits for the answers.
    if (m_clientPath.isEmpty() || !m_bus.isConnected())
        return;
    if (m_running)
        m_bus.send(QDBusMessage::createMethodCall(QString::fromLatin1(serviceName), m_clientPath, clientInterface,
                                                  QStringLiteral("Stop")));
    auto remove = QDBusMessage::createMethodCall(QString::fromLatin1(serviceName), QString::fromLatin1(managerPath),
                                                 managerInterface, QStringLiteral("DeleteClient"));
    remove.setArguments({QVariant::fromValue(QDBusObjectPath(m_clientPath))});
    m_bus.send(remove);
}

void GeoClueLocationManager::requestWhenInUseAuthorization()
{
    // Already allowed: there is nothing more to ask (and no change to report).
    if (m_status == LocationAuthorization::authorizedAlways || m_starting)
        return;
    startClient();
}

void GeoClueLocationManager::startUpdatingLocation()
{
    m_wantUpdates = true;
    m_lastReadPath.clear(); // a new request: the present location counts again
    if (m_status != LocationAuthorization::authorizedAlways)
        return;
    if (m_running)
        readClientLocation(); // the location it already has, since no LocationUpdated will repeat it
    else
        startClient();
}

void GeoClueLocationManager::stopUpdatingLocation()
{
    m_wantUpdates = false;
    stopClient();
}

Subscription
GeoClueLocationManager::onLocationsUpdated(std::function<void(const std::vector<Location>&)> observer)
{
    return m_locations.connect(std::move(observer));
}

Subscription GeoClueLocationManager::onError(std::function<void(const PlatformError&)> observer)
{
    return m_errors.connect(std::move(observer));
}

Subscription GeoClueLocationManager::onAuthorizationChanged(std::function<void(LocationAuthorization)> observer)
{
    auto shared = std::make_shared<std::function<void(LocationAuthorization)>>(std::move(observer));
    auto alive = std::make_shared<bool>(true);
    auto changes = std::make_shared<Subscription>(
        m_authorization.connect([shared](LocationAuthorization status) { (*shared)(status); }));
    // The present status, once, one turn later (unless the observer is gone by then).
    QMetaObject::invokeMethod(
        this,
        [this, shared, alive] {
            if (*alive)
                (*shared)(m_status);
        },
        Qt::QueuedConnection);
    return Subscription([alive, changes] {
        *alive = false;
        changes->cancel();
    });
}

void GeoClueLocationManager::call(const QString& path, const QString& interface, const QString& method,
                                  const QVariantList& arguments, ReplyHandler done)
{
    auto message = QDBusMessage::createMethodCall(QString::fromLatin1(serviceName), path, interface, method);
    message.setArguments(arguments);
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message, m_callTimeoutMs), this);
    auto finish = [this, watcher, generation = m_generation, done = std::move(done)] {
        watcher->deleteLater();
        // An answer from a GeoClue that has since gone away refers to a client we forgot.
        if (generation == m_generation)
            done(watcher->reply());
    };
    // A call that failed before it was sent (no system bus) is finished already, and Qt never
    // signals that; its error is handed over one turn later like any other answer.
    if (watcher->isFinished())
        QMetaObject::invokeMethod(this, std::move(finish), Qt::QueuedConnection);
    else
        connect(watcher, &QDBusPendingCallWatcher::finished, this, std::move(finish));
}

void GeoClueLocationManager::startClient()
{
    if (m_starting)
        return;
    m_starting = true;
    if (!m_clientPath.isEmpty()) {
        sendStart();
        return;
    }
    call(QString::fromLatin1(managerPath), managerInterface, QStringLiteral("GetClient"), {},
         [this](const QDBusMessage& reply) {
             if (reply.type() != QDBusMessage::ReplyMessage) {
                 clientFailed(reply);
                 return;
             }
             const auto path = reply.arguments().value(0).value<QDBusObjectPath>().path();
             if (path.isEmpty() || path == QLatin1String("/")) {
                 clientFailed(QDBusMessage::createError(QDBusError::InvalidObjectPath,
                                                        QStringLiteral("GeoClue returned no client")));
                 return;
             }
             m_clientPath = path;
             // Only the GeoClue service's own signals count, not another client's look-alikes.
             m_bus.connect(QString::fromLatin1(serviceName), m_clientPath, clientInterface,
                           QStringLiteral("LocationUpdated"), this,
                           SLOT(handleLocationUpdated(QDBusObjectPath, QDBusObjectPath)));
             setClientProperties();
         });
}

void GeoClueLocationManager::setClientProperties()
{
    // GeoClue refuses to start a client without a desktop id; the accuracy keeps the request to
    // what the sun computation needs.
    const auto set = [](const QString& name, const QVariant& value) {
        return QVariantList{clientInterface, name, QVariant::fromValue(QDBusVariant(value))};
    };
    call(m_clientPath, propertiesInterface, QStringLiteral("Set"),
         set(QStringLiteral("DesktopId"), QString::fromLatin1(desktopId)), [this, set](const QDBusMessage& reply) {
             if (reply.type() != QDBusMessage::ReplyMessage) {
                 clientFailed(reply);
                 return;
             }
             call(m_clientPath, propertiesInterface, QStringLiteral("Set"),
                  set(QStringLiteral("RequestedAccuracyLevel"), QVariant::fromValue(uint(cityAccuracy))),
                  [this](const QDBusMessage& reply) {
                      if (reply.type() != QDBusMessage::ReplyMessage)
                          clientFailed(reply);
                      else
                          sendStart();
                  });
         });
}

void GeoClueLocationManager::sendStart()
{
    call(m_clientPath, clientInterface, QStringLiteral("Start"), {}, [this](const QDBusMessage& reply) {
        if (reply.type() != QDBusMessage::ReplyMessage) {
            clientFailed(reply);
            return;
        }
        m_starting = false;
        m_running = true;
        m_restartAllowed = true;
        QPointer<GeoClueLocationManager> self(this);
        setStatus(LocationAuthorization::authorizedAlways);
        // The observers have heard of the permission and may have started updates; a client
        // started only to ask stops here.
        if (self && !m_wantUpdates)
            stopClient();
    });
}

void GeoClueLocationManager::stopClient()
{
    if (!m_running)
        return; // a start on its way stops itself once it is answered
    m_running = false;
    call(m_clientPath, clientInterface, QStringLiteral("Stop"), {}, [](const QDBusMessage&) {});
}

void GeoClueLocationManager::forgetClient()
{
    if (!m_clientPath.isEmpty())
        m_bus.disconnect(QString::fromLatin1(serviceName), m_clientPath, clientInterface,
                         QStringLiteral("LocationUpdated"), this,
                         SLOT(handleLocationUpdated(QDBusObjectPath, QDBusObjectPath)));
    m_clientPath.clear();
    m_running = false;
}

void GeoClueLocationManager::clientFailed(const QDBusMessage& reply)
{
    m_starting = false;
    const QDBusError error(reply);
    if (error.type() == QDBusError::AccessDenied) {
        // The client stays: asking again only needs another Start.
        setStatus(LocationAuthorization::denied);
        return;
    }
    forgetClient();
    if (meansNoService(error))
        setStatus(LocationAuthorization::restricted);
    else
        reportError(errorFrom(error));
}

void GeoClueLocationManager::readClientLocation()
{
    call(m_clientPath, propertiesInterface, QStringLiteral("Get"), {clientInterface, QStringLiteral("Location")},
         [this](const QDBusMessage& reply) {
             if (reply.type() != QDBusMessage::ReplyMessage) {
                 reportError(errorFrom(QDBusError(reply)));
                 return;
             }
             const auto path =
                 reply.arguments().value(0).value<QDBusVariant>().variant().value<QDBusObjectPath>().path();
             // "/" is GeoClue's "no location yet": the LocationUpdated to come brings it.
             if (m_wantUpdates && m_running && !path.isEmpty() && path != QLatin1String("/"))
                 readLocation(path);
         });
}

void GeoClueLocationManager::handleLocationUpdated(const QDBusObjectPath&, const QDBusObjectPath& newLocation)
{
    const QString path = newLocation.path();
    if (!m_wantUpdates || !m_running || path.isEmpty() || path == QLatin1String("/"))
        return;
    readLocation(path);
}

void GeoClueLocationManager::readLocation(const QString& locationPath)
{
    // The announcement of a start and the read of the present location may name the same
    // object: one fix for it.
    if (locationPath == m_lastReadPath)
        return;
    m_lastReadPath = locationPath;
    call(locationPath, propertiesInterface, QStringLiteral("GetAll"), {locationInterface},
         [this](const QDBusMessage& reply) {
             if (reply.type() != QDBusMessage::ReplyMessage) {
                 reportError(errorFrom(QDBusError(reply)));
                 return;
             }
             // Stopped while the properties were on their way: the fix is no longer wanted.
             if (!m_wantUpdates)
                 return;
             const auto properties = qdbus_cast<QVariantMap>(reply.arguments().value(0));
             if (auto fix = locationFrom(properties))
                 m_locations.notify(std::vector<Location>{*fix});
         });
}

void GeoClueLocationManager::handleServiceOwnerChanged(const QString& oldOwner, const QString& newOwner)
{
    // A new client is made at most once until a start succeeds again, so that a GeoClue that
    // dies whenever a client starts is not started over and over.
    if (!oldOwner.isEmpty()) {
        // GeoClue went away (or was replaced): our client and every answer still on its way
        // belong to the old one. A request on its way is still owed an answer: ask again.
        ++m_generation;
        const bool wasStarting = m_starting;
        forgetClient();
        m_starting = false;
        if (wasStarting && m_restartAllowed) {
            m_restartAllowed = false;
            startClient();
        }
    }
    // A GeoClue appearing while we have no client: make one if updates are wanted. (One that
    // appears because our own call started it finds that call on its way.)
    if (!newOwner.isEmpty() && m_clientPath.isEmpty() && !m_starting && m_wantUpdates &&
        m_status == LocationAuthorization::authorizedAlways && m_restartAllowed) {
        m_restartAllowed = false;
        startClient();
    }
}

void GeoClueLocationManager::setStatus(LocationAuthorization status)
{
    if (status == m_status)
        return;
    m_status = status;
    m_authorization.notify(status);
}

void GeoClueLocationManager::reportError(const PlatformError& error)
{
    m_errors.notify(error);
}

} // namespace quilo

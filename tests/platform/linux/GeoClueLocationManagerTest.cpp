// SPDX-License-Identifier: GPL-3.0-or-later
// The GeoClue backend against a fake GeoClue (manager, one client, location objects) on a
// private bus standing in for the system bus.
#include "platform/linux/GeoClueLocationManager.h"

#include "DBusTestBus.h"
#include "FakeDBusService.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quilo {
namespace {

using test::DBusTestBus;
using test::FakeDBusService;

constexpr int waitMs = 10000; // a bound for a broken test, not a timing expectation
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
const QString clientPath = QStringLiteral("/org/freedesktop/GeoClue2/Client/1");
const QString clientInterface = QStringLiteral("org.freedesktop.GeoClue2.Client");

// What one Location object says; a property left none is missing from it.
struct FakeFix {
    std::optional<double> latitude = 52.52;
    std::optional<double> longitude = 13.405;
    std::optional<double> accuracy = 5000;
    std::optional<std::pair<quint64, quint64>> timestamp = std::pair<quint64, quint64>{1700000000, 250000};
};

// GeoClue as far as Quilo uses it. The client answers Start as told; once started it announces
// the locations the test publishes with LocationUpdated, as GeoClue does.
class FakeGeoClue {
public:
    enum class Start { allowed, denied, failing };
    enum class GetClient { answers, denied };

    explicit FakeGeoClue(QDBusConnection connection, Start start = Start::allowed,
                         GetClient getClient = GetClient::answers)
        : m_service(std::move(connection), QStringLiteral("org.freedesktop.GeoClue2")), m_start(start)
    {
        m_service.handle(QStringLiteral("/org/freedesktop/GeoClue2/Manager"),
                         [getClient](const QDBusMessage& call) -> std::optional<QDBusMessage> {
                             if (getClient == GetClient::denied)
                                 return call.createErrorReply(QDBusError::AccessDenied, "not for you");
                             if (call.member() == QLatin1String("GetClient"))
                                 return call.createReply(QVariant::fromValue(QDBusObjectPath(clientPath)));
                             return call.createReply();
                         });
        m_service.handle(clientPath, [this](const QDBusMessage& call) { return handleClient(call); });
    }

    bool isUp() const { return m_service.ownsName(); }
    FakeDBusService& service() { return m_service; }
    QStringList members() const
    {
        QStringList result;
        for (const auto& call : m_service.calls())
            result << call.member();
        return result;
    }
    const std::map<QString, QVariant>& clientProperties() const { return m_properties; }

    // A new Location object; announced at once if the client runs.
    void publish(const FakeFix& fix)
    {
        const QString path = QStringLiteral("/org/freedesktop/GeoClue2/Location/%1").arg(++m_locations);
        QVariantMap properties;
        if (fix.latitude)
            properties.insert("Latitude", *fix.latitude);
        if (fix.longitude)
            properties.insert("Longitude", *fix.longitude);
        if (fix.accuracy)
            properties.insert("Accuracy", *fix.accuracy);
        if (fix.timestamp) {
            QDBusArgument timestamp;
            timestamp.beginStructure();
            timestamp << fix.timestamp->first << fix.timestamp->second;
            timestamp.endStructure();
            properties.insert("Timestamp", QVariant::fromValue(timestamp));
        }
        m_service.handle(path, [properties](const QDBusMessage& call) -> std::optional<QDBusMessage> {
            return call.createReply(QVariant::fromValue(properties));
        });
        const QString old = m_current;
        m_current = path;
        if (m_running)
            announce(old);
    }

private:
    std::optional<QDBusMessage> handleClient(const QDBusMessage& call)
    {
        const QString member = call.member();
        if (member == QLatin1String("Set")) {
            m_properties[call.arguments().value(1).toString()] =
                call.arguments().value(2).value<QDBusVariant>().variant();
            return call.createReply();
        }
        if (member == QLatin1String("Get"))
            return call.createReply(
                QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusObjectPath(m_current)))));
        if (member == QLatin1String("Start")) {
            if (m_start == Start::denied)
                return call.createErrorReply(QDBusError::AccessDenied, "'quilo' disallowed by configuration");
            if (m_start == Start::failing)
                return call.createErrorReply(QDBusError::Failed, "no location source available");
            m_service.connection().send(call.createReply());
            m_running = true;
            if (m_current != QLatin1String("/"))
                announce(QStringLiteral("/"));
            return std::nullopt; // answered above, before the signal
        }
        if (member == QLatin1String("Stop")) {
            m_running = false;
            return call.createReply();
        }
        return call.createErrorReply(QDBusError::UnknownMethod, member);
    }

    void announce(const QString& old)
    {
        m_service.emitSignal(
            clientPath, clientInterface, "LocationUpdated",
            {QVariant::fromValue(QDBusObjectPath(old)), QVariant::fromValue(QDBusObjectPath(m_current))});
    }

    FakeDBusService m_service;
    Start m_start;
    std::map<QString, QVariant> m_properties;
    QString m_current = QStringLiteral("/");
    int m_locations = 0;
    bool m_running = false;
};

// Every report of the manager; `followsLikeTheLocationService` mimics the location service
// (start updating once authorised, stop after a fix).
struct Reports {
    Reports(LocationManager& manager, bool followsLikeTheLocationService = false)
    {
        authorization =
            manager.onAuthorizationChanged([&, followsLikeTheLocationService](LocationAuthorization s) {
                statuses.push_back(s);
                if (followsLikeTheLocationService && s == LocationAuthorization::authorizedAlways)
                    manager.startUpdatingLocation();
            });
        locations =
            manager.onLocationsUpdated([&, followsLikeTheLocationService](const std::vector<Location>& l) {
                fixes.insert(fixes.end(), l.begin(), l.end());
                if (followsLikeTheLocationService)
                    manager.stopUpdatingLocation();
            });
        errorSubscription = manager.onError([this](const PlatformError& e) { errors.push_back(e); });
    }
    std::vector<LocationAuthorization> statuses;
    std::vector<Location> fixes;
    std::vector<PlatformError> errors;
    Subscription authorization, locations, errorSubscription;
};

class GeoClueLocationManagerTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!bus.isRunning())
            GTEST_SKIP() << "no private D-Bus bus: " << bus.error().toStdString();
    }

    DBusTestBus bus;
};

// ---------------------------------------------------------------------------------------------
// Authorisation

struct AuthorizationCase {
    const char* name;
    enum class GeoClue { allows, deniesStart, deniesClient, failsStart, absent, noBus } geoClue;
    LocationAuthorization status; // after asking
    bool error;                   // an error report instead of a status change
};

class GeoClueAuthorizationTest : public GeoClueLocationManagerTest,
                                 public testing::WithParamInterface<AuthorizationCase> {};

TEST_P(GeoClueAuthorizationTest, AskingStartsAClientAndGeoCluesAnswerIsTheStatus)
{
    const auto& c = GetParam();
    using G = AuthorizationCase::GeoClue;
    std::unique_ptr<FakeGeoClue> geoClue;
    if (c.geoClue == G::allows || c.geoClue == G::deniesStart || c.geoClue == G::failsStart)
        geoClue = std::make_unique<FakeGeoClue>(bus.connect(),
                                                c.geoClue == G::allows        ? FakeGeoClue::Start::allowed
                                                : c.geoClue == G::deniesStart ? FakeGeoClue::Start::denied
                                                                              : FakeGeoClue::Start::failing);
    if (c.geoClue == G::deniesClient)
        geoClue = std::make_unique<FakeGeoClue>(bus.connect(), FakeGeoClue::Start::allowed,
                                                FakeGeoClue::GetClient::denied);
    const QDBusConnection connection =
        c.geoClue == G::noBus
            ? QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/quilo-test-bus"),
                                            QStringLiteral("quilo-test-no-system-bus"))
            : bus.connect();
    GeoClueLocationManager manager(connection);
    Reports reports(manager);

    // Nothing is known, or asked, before the first request.
    EXPECT_EQ(manager.authorizationStatus(), LocationAuthorization::notDetermined);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reports.statuses.empty(); }, waitMs));
    EXPECT_EQ(reports.statuses, std::vector{LocationAuthorization::notDetermined});
    if (geoClue) {
        EXPECT_TRUE(geoClue->members().isEmpty());
    }

    manager.requestWhenInUseAuthorization();
    if (c.error) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !reports.errors.empty(); }, waitMs));
        EXPECT_NE(reports.errors.front().description.find("no location source"), std::string::npos);
        EXPECT_EQ(reports.statuses.size(), 1u);
    } else {
        ASSERT_TRUE(QTest::qWaitFor([&] { return reports.statuses.size() == 2; }, waitMs));
        EXPECT_EQ(reports.statuses.back(), c.status);
        EXPECT_TRUE(reports.errors.empty());
    }
    EXPECT_EQ(manager.authorizationStatus(), c.error ? LocationAuthorization::notDetermined : c.status);

    if (c.geoClue == G::allows) {
        // Asked for permission only: the client stops again (nobody wants a location yet).
        ASSERT_TRUE(QTest::qWaitFor([&] { return geoClue->members().contains("Stop"); }, waitMs));
        EXPECT_EQ(geoClue->members(), (QStringList{"GetClient", "Set", "Set", "Start", "Stop"}));
        EXPECT_EQ(geoClue->clientProperties().at("DesktopId").toString(), "quilo");
        EXPECT_EQ(geoClue->clientProperties().at("RequestedAccuracyLevel").toUInt(), 4u);
    }
    if (c.geoClue == G::noBus)
        QDBusConnection::disconnectFromBus(QStringLiteral("quilo-test-no-system-bus"));
}

INSTANTIATE_TEST_SUITE_P(
    GeoClue, GeoClueAuthorizationTest,
    testing::Values(AuthorizationCase{"allows", AuthorizationCase::GeoClue::allows,
                                      LocationAuthorization::authorizedAlways, false},
                    AuthorizationCase{"deniesStart", AuthorizationCase::GeoClue::deniesStart,
                                      LocationAuthorization::denied, false},
                    AuthorizationCase{"deniesClient", AuthorizationCase::GeoClue::deniesClient,
                                      LocationAuthorization::denied, false},
                    AuthorizationCase{"failsStart", AuthorizationCase::GeoClue::failsStart,
                                      LocationAuthorization::notDetermined, true},
                    AuthorizationCase{"absent", AuthorizationCase::GeoClue::absent,
                                      LocationAuthorization::restricted, false},
                    AuthorizationCase{"noBus", AuthorizationCase::GeoClue::noBus,
                                      LocationAuthorization::restricted, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GeoClueLocationManagerTest, AskingAgainWhileAuthorisedAsksNothingAndReportsNothing)
{
    FakeGeoClue geoClue(bus.connect());
    GeoClueLocationManager manager(bus.connect());
    Reports reports(manager);
    manager.requestWhenInUseAuthorization();
    ASSERT_TRUE(QTest::qWaitFor([&] { return geoClue.members().contains("Stop"); }, waitMs));

    // The location service answers "authorised" by enabling location, whose subscriber asks
    // again: that must not start another round.
    manager.requestWhenInUseAuthorization();
    manager.startUpdatingLocation(); // a round trip to the fake: Start, then the first fix
    geoClue.publish({});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reports.fixes.empty(); }, waitMs));
    EXPECT_EQ(reports.statuses,
              (std::vector{LocationAuthorization::notDetermined, LocationAuthorization::authorizedAlways}));
    EXPECT_EQ(geoClue.service().calls("GetClient").size(), 1u);
    EXPECT_EQ(geoClue.service().calls("Start").size(), 2u); // the permission's, then the update's
}

// ---------------------------------------------------------------------------------------------
// Fixes

TEST_F(GeoClueLocationManagerTest, OneFixFromTheNewLocationObjectThenStop)
{
    FakeGeoClue geoClue(bus.connect());
    geoClue.publish({}); // GeoClue already knows where it is
    GeoClueLocationManager manager(bus.connect());
    Reports reports(manager, true);
    manager.requestWhenInUseAuthorization();
    ASSERT_TRUE(QTest::qWaitFor([&] { return geoClue.members().contains("Stop"); }, waitMs));

    ASSERT_EQ(reports.fixes.size(), 1u);
    const Location& fix = reports.fixes.front();
    EXPECT_EQ(fix.latitude, 52.52);
    EXPECT_EQ(fix.longitude, 13.405);
    EXPECT_EQ(fix.horizontalAccuracy, 5000);
    EXPECT_DOUBLE_EQ(secondsSinceEpoch(fix.timestamp), 1700000000.25);
    // The updates wanted by the time "authorised" was reported keep the permission's client
    // running: no Stop before the fix, one Start, and one read of the location that both its
    // announcement and the client's Location property name.
    EXPECT_EQ(geoClue.members(), (QStringList{"GetClient", "Set", "Set", "Start", "Get", "GetAll", "Stop"}));
}

TEST_F(GeoClueLocationManagerTest, StartingWhileTheClientRunsDeliversItsPresentLocation)
{
    FakeGeoClue geoClue(bus.connect());
    GeoClueLocationManager manager(bus.connect());
    Reports reports(manager);
    manager.requestWhenInUseAuthorization();
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports.statuses.size() == 2; }, waitMs));
    manager.startUpdatingLocation();
    geoClue.publish({});
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports.fixes.size() == 1; }, waitMs));

    // No new LocationUpdated will come for a location GeoClue already announced.
    manager.startUpdatingLocation();
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports.fixes.size() == 2; }, waitMs));
    EXPECT_EQ(reports.fixes[1], reports.fixes[0]);
}

struct BadFixCase {
    const char* name;
    FakeFix fix;
};

class GeoClueBadFixTest : public GeoClueLocationManagerTest,
                          public testing::WithParamInterface<BadFixCase> {};

TEST_P(GeoClueBadFixTest, IsDroppedAndTheNextGoodOneArrives)
{
    FakeGeoClue geoClue(bus.connect());
    GeoClueLocationManager manager(bus.connect());
    Reports reports(manager);
    manager.requestWhenInUseAuthorization();
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports.statuses.size() == 2; }, waitMs));
    manager.startUpdatingLocation();
    ASSERT_TRUE(QTest::qWaitFor([&] { return geoClue.service().calls("Start").size() == 1; }, waitMs));

    geoClue.publish(GetParam().fix);
    FakeFix good;
    good.latitude = -33.87;
    geoClue.publish(good);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reports.fixes.empty(); }, waitMs));
    // Both GetAll answers come in order; the bad one came first and gave nothing.
    ASSERT_EQ(reports.fixes.size(), 1u);
    EXPECT_EQ(reports.fixes.front().latitude, -33.87);
    EXPECT_TRUE(reports.errors.empty());
}

FakeFix with(std::optional<double> FakeFix::*field, std::optional<double> value)
{
    FakeFix fix;
    fix.*field = value;
    return fix;
}

INSTANTIATE_TEST_SUITE_P(
    Fixes, GeoClueBadFixTest,
    testing::Values(BadFixCase{"latitudeNaN", with(&FakeFix::latitude, nan)},
                    BadFixCase{"longitudeNaN", with(&FakeFix::longitude, nan)},
                    BadFixCase{"latitudeBeyondPole", with(&FakeFix::latitude, 90.5)},
                    BadFixCase{"longitudeBeyondRange", with(&FakeFix::longitude, -180.5)},
                    BadFixCase{"latitudeInfinite",
                               with(&FakeFix::latitude, std::numeric_limits<double>::infinity())},
                    BadFixCase{"accuracyNaN", with(&FakeFix::accuracy, nan)},
                    BadFixCase{"accuracyNegative", with(&FakeFix::accuracy, -1)},
                    BadFixCase{"latitudeMissing", with(&FakeFix::latitude, std::nullopt)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GeoClueLocationManagerTest, AFixWithoutTimestampIsStampedWhenRead)
{
    FakeGeoClue geoClue(bus.connect());
    FakeFix fix;
    fix.timestamp.reset();
    geoClue.publish(fix);
    GeoClueLocationManager manager(bus.connect());
    Reports reports(manager, true);
    const double before =
        secondsSinceEpoch(std::chrono::time_point_cast<Seconds>(std::chrono::system_clock::now()));
    manager.requestWhenInUseAuthorization();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reports.fixes.empty(); }, waitMs));
    EXPECT_GE(secondsSinceEpoch(reports.fixes.front().timestamp), before);
}

TEST_F(GeoClueLocationManagerTest, AGeoClueThatComesBackGetsANewClientWhileUpdatesAreWanted)
{
    auto first = std::make_unique<FakeGeoClue>(bus.connect());
    QDBusConnection client = bus.connect();
    GeoClueLocationManager manager(client);
    Reports reports(manager);
    manager.requestWhenInUseAuthorization();
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports.statuses.size() == 2; }, waitMs));
    manager.startUpdatingLocation();
    ASSERT_TRUE(QTest::qWaitFor([&] { return first->service().calls("Start").size() == 2; }, waitMs));

    first.reset(); // GeoClue exits (its client with it) and is started again
    FakeGeoClue second(bus.connect());
    ASSERT_TRUE(second.isUp());
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.service().calls("Start").size() == 1; }, waitMs));
    second.publish({});
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports.fixes.size() == 1; }, waitMs));
    EXPECT_EQ(second.members().mid(0, 4), (QStringList{"GetClient", "Set", "Set", "Start"}));
}

} // namespace
} // namespace quilo

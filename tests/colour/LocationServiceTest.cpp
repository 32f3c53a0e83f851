// SPDX-License-Identifier: GPL-3.0-or-later
#include "colour/LocationService.h"

#include "base/DefaultsDomain.h"
#include "base/VirtualRunLoop.h"
#include "core/SettingsManager.h"
#include "platform/sim/SimPlatform.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace quilo {
namespace {

// Checks how LocationService turns a location manager's reports into published values, setting
// writes and delegate calls. LocationFixture joins the service to a simulated manager on a virtual
// loop. Tests push authorisation changes, fixes or errors into the manager, and these take effect
// when the loop runs its posted work. Results are then read from the service's values, the
// manager's start and stop counts, and the recorded writes and calls. Tests share no mutable
// state, as each builds its own loop, platform and settings.
Location fix(double latitude, double longitude)
{
    return Location{latitude, longitude, 1000, timePointFromEpoch(1772452800)};
}

// Writes down every delegate call in order.
class RecordingDelegate : public LocationDelegate {
public:
    void locationServiceDidReceiveLocation(const Location& location) override
    {
        // Only the latitude is kept, and std::to_string prints six decimals, so 30 is recorded as
        // "location 30.000000".
        calls.push_back("location " + std::to_string(location.latitude));
    }
    void locationServiceDidFail(const PlatformError& error) override
    {
        calls.push_back("error " + error.description);
    }
    void locationServiceDidChangeAuthorization(LocationAuthorization status) override
    {
        // The status is recorded as its enum number, so expected strings must be built with the
        // same cast.
        calls.push_back("authorization " + std::to_string(static_cast<int>(status)));
    }
    std::vector<std::string> calls;
};

struct LocationFixture {
    // Creates the service over a manager that reports `status`, and lets the manager's first
    // report arrive.
    explicit LocationFixture(LocationAuthorization status = LocationAuthorization::notDetermined)
    {
        // The status is set before the service exists, so the constructor can already read it.
        if (status != LocationAuthorization::notDetermined)
            sim.locationManager.changeAuthorization(status);
        service = std::make_unique<LocationService>(sim.locationManager, settings);
        // Recording starts before the loop runs, so a write caused by the manager's first report
        // is captured too. Tests that care only about later writes must clear the list.
        enabledRecord =
            settings.locationEnabled.changes([this](const bool& v) { enabledWrites.push_back(v); });
        // The delegate is in place before the first report arrives, so that report is recorded.
        // Tests comparing the full call list clear it first.
        service->setDelegate(delegate);
        loop.runPosted();
    }

    void report(LocationAuthorization status)
    {
        sim.locationManager.changeAuthorization(status);
        loop.runPosted();
    }
    void deliver(const std::vector<Location>& locations)
    {
        sim.locationManager.deliverLocations(locations);
        loop.runPosted();
    }

    // Declaration order matters: sim uses the loop, settings uses the domain, and the service uses
    // both sim and settings. Destruction runs in reverse, so the service goes before what it
    // refers to.
    VirtualRunLoop loop;
    SimPlatform sim{loop};
    DefaultsDomain domain{std::make_shared<MemoryDefaultsStorage>()};
    SettingsManager settings{domain};
    std::unique_ptr<LocationService> service;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::vector<bool> enabledWrites;
    // Declared after the vector its callback fills, so it is destroyed first and cannot append to
    // a dead vector.
    Subscription enabledRecord;
};

// Built by hand because the fixture runs the loop. Here the loop never runs, so the checks see
// only what the constructor did.
TEST(LocationService, StartsWithTheManagersStatusAndNoFix)
{
    VirtualRunLoop loop;
    SimPlatform sim(loop);
    DefaultsDomain domain(std::make_shared<MemoryDefaultsStorage>());
    SettingsManager settings(domain);
    sim.locationManager.changeAuthorization(LocationAuthorization::denied);
    LocationService service(sim.locationManager, settings);
    EXPECT_EQ(service.authorizationStatus.get(), LocationAuthorization::denied);
    EXPECT_EQ(service.currentLocation.get(), std::nullopt);
    // Nothing else happens inside the constructor; the manager's report comes a turn later.
    EXPECT_EQ(sim.locationManager.startCount(), 0);
}

struct AuthorizationCase {
    LocationAuthorization status;
    bool startsUpdating;
    // Every write in order. An empty list means the setting is not touched, which differs from
    // writing false.
    std::vector<bool> enabledWrites;
};

TEST(LocationService, OnlyAuthorisedStartsUpdatingAndOnlyAuthorisedOrDeniedTouchTheSetting)
{
    const AuthorizationCase cases[] = {
        {LocationAuthorization::notDetermined, false, {}},
        {LocationAuthorization::restricted, false, {}},
        {LocationAuthorization::denied, false, {false}},
        {LocationAuthorization::authorizedAlways, true, {true}},
        {LocationAuthorization::authorizedWhenInUse, false, {}},
    };
    for (const AuthorizationCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.status));
        // A new fixture per row makes the start count and the write list begin empty.
        LocationFixture f;
        f.delegate->calls.clear();
        f.report(c.status);
        EXPECT_EQ(f.service->authorizationStatus.get(), c.status);
        EXPECT_EQ(f.sim.locationManager.startCount(), c.startsUpdating ? 1 : 0);
        EXPECT_EQ(f.enabledWrites, c.enabledWrites);
        EXPECT_EQ(f.delegate->calls,
                  std::vector<std::string>{"authorization " + std::to_string(static_cast<int>(c.status))});
    }
}

TEST(LocationService, TheFirstReportAfterCreationStartsUpdatingWhenAlreadyAuthorised)
{
    LocationFixture f(LocationAuthorization::authorizedAlways);
    EXPECT_EQ(f.sim.locationManager.startCount(), 1);
    EXPECT_TRUE(f.settings.locationEnabled.get());
}

TEST(LocationService, AuthorisedWhileAlreadyEnabledStillWritesTheSettingAndStarts)
{
    LocationFixture f;
    f.settings.locationEnabled = true;
    f.enabledWrites.clear();
    f.report(LocationAuthorization::authorizedAlways);
    // A repeated status is still handled as a new report: two reports give two writes of true and
    // two starts.
    f.report(LocationAuthorization::authorizedAlways);
    EXPECT_EQ(f.enabledWrites, (std::vector<bool>{true, true}));
    EXPECT_EQ(f.sim.locationManager.startCount(), 2);
}

TEST(LocationService, PublishesOnlyTheLastOfSeveralFixesAndStopsUpdating)
{
    LocationFixture f(LocationAuthorization::authorizedAlways);
    std::vector<std::optional<Location>> published;
    auto record =
        f.service->currentLocation.changes([&](const std::optional<Location>& l) { published.push_back(l); });
    f.deliver({fix(10, 1), fix(20, 2), fix(30, 3)});
    // Comparing the whole list shows that latitudes 10 and 20 were not published even briefly.
    EXPECT_EQ(published, (std::vector<std::optional<Location>>{fix(30, 3)}));
    EXPECT_EQ(f.sim.locationManager.stopCount(), 1);
    EXPECT_FALSE(f.sim.locationManager.isUpdating());
    EXPECT_EQ(f.delegate->calls.back(), "location 30.000000");
}

TEST(LocationService, AnEmptyListChangesNothingAndKeepsUpdating)
{
    LocationFixture f(LocationAuthorization::authorizedAlways);
    f.delegate->calls.clear();
    f.deliver({});
    EXPECT_EQ(f.service->currentLocation.get(), std::nullopt);
    EXPECT_EQ(f.sim.locationManager.stopCount(), 0);
    EXPECT_TRUE(f.sim.locationManager.isUpdating());
    EXPECT_TRUE(f.delegate->calls.empty());
}

TEST(LocationService, CoordinatesOffTheGlobeAreIgnored)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    // Each row spoils one coordinate: not a number, infinite, or just past the limit of 90 for
    // latitude or 180 for longitude.
    const Location bad[] = {fix(nan, 10), fix(50, nan),  fix(inf, 10), fix(90.01, 0),
                            fix(-91, 0),  fix(0, 180.5), fix(0, -181)};
    for (const Location& location : bad) {
        SCOPED_TRACE(testing::PrintToString(location.latitude) + ", " +
                     testing::PrintToString(location.longitude));
        LocationFixture f(LocationAuthorization::authorizedAlways);
        f.deliver({location});
        EXPECT_EQ(f.service->currentLocation.get(), std::nullopt);
        // Still waiting for a usable fix.
        EXPECT_EQ(f.sim.locationManager.stopCount(), 0);
    }

    // In a list, the last usable fix counts; the edges of the globe are usable.
    LocationFixture f(LocationAuthorization::authorizedAlways);
    // The first two entries sit on the edges and count as usable, the last two do not. The
    // expected result is therefore the second entry, neither the first usable one nor the end of
    // the list.
    f.deliver({fix(90, -180), fix(-90, 180), fix(nan, nan), fix(100, 0)});
    EXPECT_EQ(f.service->currentLocation.get(), fix(-90, 180));
    EXPECT_EQ(f.sim.locationManager.stopCount(), 1);
}

TEST(LocationService, DenialAfterAFixKeepsTheFixAndTurnsTheSettingOff)
{
    LocationFixture f(LocationAuthorization::authorizedAlways);
    f.deliver({fix(52.52, 13.405)});
    f.report(LocationAuthorization::denied);
    EXPECT_EQ(f.service->currentLocation.get(), fix(52.52, 13.405));
    EXPECT_FALSE(f.settings.locationEnabled.get());
}

TEST(LocationService, ErrorsGoToTheDelegateOnlyAndTheFixStays)
{
    LocationFixture f(LocationAuthorization::authorizedAlways);
    f.deliver({fix(52.52, 13.405)});
    f.delegate->calls.clear();
    // Only the description reaches the recorded text, so the code 7 does not appear in the
    // expected call.
    f.sim.locationManager.fail(PlatformError{"no network", 7});
    f.loop.runPosted();
    EXPECT_EQ(f.delegate->calls, std::vector<std::string>{"error no network"});
    EXPECT_EQ(f.service->currentLocation.get(), fix(52.52, 13.405));
    EXPECT_EQ(f.sim.locationManager.startCount(), 1); // no retry
}

TEST(LocationService, ADelegateThatIsGoneIsNotTold)
{
    LocationFixture f;
    // Drops the fixture's own reference. The reports that follow must still be processed, which
    // the published fix at the end confirms.
    f.delegate.reset();
    f.report(LocationAuthorization::authorizedAlways);
    f.deliver({fix(1, 2)});
    f.sim.locationManager.fail(PlatformError{"gone", 1});
    f.loop.runPosted();
    EXPECT_EQ(f.service->currentLocation.get(), fix(1, 2));
}

TEST(LocationService, NoReportReachesADestroyedService)
{
    LocationFixture f;
    // Calls the manager directly instead of using report() and deliver(), which would run the
    // loop. Both reports are thus still waiting when the service is destroyed, and running the
    // loop afterwards must have no effect.
    f.sim.locationManager.changeAuthorization(LocationAuthorization::authorizedAlways);
    f.sim.locationManager.deliverLocations({fix(1, 2)});
    f.service.reset();
    f.loop.runPosted();
    EXPECT_EQ(f.sim.locationManager.startCount(), 0);
    EXPECT_TRUE(f.enabledWrites.empty());
}

} // namespace
} // namespace quilo

// SPDX-License-Identifier: GPL-3.0-or-later
// The system's own reports (keys, activations, location, notification responses, HTTP answers)
// arrive on the run loop, never inside the call that caused them, and reach only live observers.
#include "base/VirtualRunLoop.h"
#include "platform/sim/SimPlatform.h"

#include <gtest/gtest.h>

namespace quilo {
namespace {

class SimEventsTest : public testing::Test {
protected:
    VirtualRunLoop loop;
    SimPlatform sim{loop};
};

TEST_F(SimEventsTest, KeyTapSeesEveryKeyOnTheRunLoopAndPassesEveryKeyOn)
{
    std::vector<int> tapped;
    auto tap = sim.keyTap.createKeyDownTap([&](const KeyEvent& e) { tapped.push_back(e.keyCode); });
    ASSERT_TRUE(tap.has_value());

    for (int code : {keyCode::brightnessUp, 0, keyCode::brightnessDown})
        sim.keyTap.pressKey(code);
    EXPECT_TRUE(tapped.empty());
    loop.runPosted();

    const std::vector<int> pressed{keyCode::brightnessUp, 0, keyCode::brightnessDown};
    EXPECT_EQ(tapped, pressed);
    std::vector<int> passed;
    for (const auto& e : sim.keyTap.passedOn())
        passed.push_back(e.keyCode);
    EXPECT_EQ(passed, pressed) << "the brightness keys too still reach the system";

    tap.reset();
    sim.keyTap.pressKey(keyCode::brightnessUp);
    loop.runPosted();
    EXPECT_EQ(tapped.size(), 3u);
    EXPECT_EQ(sim.keyTap.passedOn().size(), 4u);
}

TEST_F(SimEventsTest, KeyTapCreationCanFail)
{
    sim.keyTap.setCreationFails(true);
    EXPECT_FALSE(sim.keyTap.createKeyDownTap([](const KeyEvent&) {}).has_value());
    EXPECT_EQ(sim.keyTap.creationAttempts(), 1);
    EXPECT_FALSE(sim.keyTap.isTapInstalled());
}

TEST_F(SimEventsTest, ActivationUpdatesTheWorkspaceAtOnceAndReportsOnTheRunLoop)
{
    const RunningApplication zoom{
        .processIdentifier = 10, .bundleIdentifier = "us.zoom.xos", .localizedName = "zoom.us"};
    sim.workspace.launch({.processIdentifier = 4, .bundleIdentifier = "org.gnome.Terminal"});
    std::vector<std::optional<RunningApplication>> reports;
    auto subscription = sim.workspace.onApplicationActivated(
        [&](const std::optional<RunningApplication>& app) { reports.push_back(app); });

    sim.workspace.activate(zoom);
    EXPECT_EQ(sim.workspace.frontmostApplication()->bundleIdentifier, "us.zoom.xos");
    EXPECT_TRUE(reports.empty());
    sim.workspace.activateNonApplication();
    EXPECT_EQ(sim.workspace.frontmostApplication(), std::nullopt);
    loop.runPosted();

    ASSERT_EQ(reports.size(), 2u);
    ASSERT_TRUE(reports[0].has_value());
    EXPECT_EQ(reports[0]->localizedName, "zoom.us");
    EXPECT_TRUE(reports[0]->isActive);
    EXPECT_EQ(reports[1], std::nullopt);

    // Quitting the active application leaves nothing active and reports nothing.
    sim.workspace.activate(zoom);
    loop.runPosted();
    sim.workspace.terminate(10);
    loop.runPosted();
    EXPECT_EQ(reports.size(), 3u);
    EXPECT_EQ(sim.workspace.runningApplications().size(), 1u);
    EXPECT_EQ(sim.workspace.frontmostApplication(), std::nullopt);
}

TEST_F(SimEventsTest, LocationReportsArrivePostedAndANewObserverHearsTheStatusOnce)
{
    SimLocationManager& manager = sim.locationManager;
    manager.setAnswerToRequest(LocationAuthorization::authorizedAlways);
    manager.setAutomaticFix(Location{.latitude = 52.52, .longitude = 13.40, .horizontalAccuracy = 1000});

    std::vector<LocationAuthorization> statuses;
    std::vector<std::vector<Location>> fixes;
    std::vector<PlatformError> errors;
    auto s1 = manager.onAuthorizationChanged([&](LocationAuthorization s) { statuses.push_back(s); });
    auto s2 = manager.onLocationsUpdated([&](const std::vector<Location>& l) { fixes.push_back(l); });
    auto s3 = manager.onError([&](const PlatformError& e) { errors.push_back(e); });
    EXPECT_TRUE(statuses.empty()) << "the first report is not delivered inside the subscription";
    loop.runPosted();
    EXPECT_EQ(statuses, (std::vector{LocationAuthorization::notDetermined}));

    // Not authorised yet: starting delivers nothing.
    manager.startUpdatingLocation();
    manager.requestWhenInUseAuthorization();
    EXPECT_EQ(manager.authorizationStatus(), LocationAuthorization::authorizedAlways);
    manager.startUpdatingLocation();
    manager.fail({.description = "network down"});
    EXPECT_TRUE(fixes.empty());
    loop.runPosted();

    EXPECT_EQ(statuses,
              (std::vector{LocationAuthorization::notDetermined, LocationAuthorization::authorizedAlways}));
    ASSERT_EQ(fixes.size(), 1u);
    EXPECT_EQ(fixes[0].at(0).latitude, 52.52);
    EXPECT_EQ(errors, (std::vector{PlatformError{.description = "network down"}}));
    EXPECT_EQ(manager.startCount(), 2);
    EXPECT_TRUE(manager.isUpdating());
}

TEST_F(SimEventsTest, NotificationResponsesCarryACompletionAndAuthorizationAnswersArePosted)
{
    SimUserNotifications& centre = sim.userNotifications;
    centre.setAuthorizationAnswer(false, PlatformError{.description = "no notification service"});
    std::optional<std::pair<bool, std::optional<PlatformError>>> answer;
    centre.requestAuthorization(
        {.alert = true, .sound = true},
        [&](bool granted, const std::optional<PlatformError>& error) { answer.emplace(granted, error); });
    EXPECT_FALSE(answer.has_value());

    std::vector<std::string> actions;
    auto subscription = centre.onResponse([&](const NotificationResponse& r, std::function<void()> done) {
        actions.push_back(r.actionIdentifier);
        done();
    });
    const auto skip = centre.respond({.notificationIdentifier = "n1", .actionIdentifier = "SKIP_BREAK"});
    const auto dismiss =
        centre.respond({.notificationIdentifier = "n1", .actionIdentifier = notificationAction::dismiss});
    loop.runPosted();

    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(answer->first);
    EXPECT_EQ(answer->second->description, "no notification service");
    EXPECT_EQ(centre.authorizationRequests(),
              (std::vector{NotificationAuthorizationOptions{.alert = true, .sound = true}}));
    EXPECT_EQ(actions, (std::vector<std::string>{"SKIP_BREAK", "dismiss"}));
    EXPECT_EQ(centre.completions(skip), 1);
    EXPECT_EQ(centre.completions(dismiss), 1);
}

TEST_F(SimEventsTest, HttpCompletionRunsExactlyOnceOnTheRunLoop)
{
    std::vector<HttpResult> results;
    const HttpRequest request{.method = "POST",
                              .url = "https://example.org/api/feedback",
                              .headers = {{"Content-Type", "application/json"}},
                              .body = R"({"message":"hi"})"};
    sim.httpClient.send(request, [&](const HttpResult& r) { results.push_back(r); });
    sim.httpClient.send(request, [&](const HttpResult& r) { results.push_back(r); });
    EXPECT_EQ(sim.httpClient.pendingCount(), 2u);
    EXPECT_EQ(sim.httpClient.requests().at(0), request);

    sim.httpClient.complete(1, {.transportError = PlatformError{.description = "The request timed out."}});
    sim.httpClient.complete(0, {.statusCode = 200});
    sim.httpClient.complete(0, {.statusCode = 500}); // already answered: ignored
    EXPECT_TRUE(results.empty());
    loop.runPosted();

    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].transportError->description, "The request timed out.");
    EXPECT_EQ(results[1].statusCode, 200);
    EXPECT_EQ(sim.httpClient.pendingCount(), 0u);
}

TEST_F(SimEventsTest, UpdaterSinkDeliversTheCurrentFlagAtOnceThenChangesPosted)
{
    std::vector<bool> flags;
    auto subscription = sim.updater.sinkCanCheckForUpdates([&](bool v) { flags.push_back(v); });
    EXPECT_EQ(flags, (std::vector{true}));
    sim.updater.setCanCheckForUpdates(false);
    EXPECT_EQ(flags.size(), 1u);
    loop.runPosted();
    EXPECT_EQ(flags, (std::vector{true, false}));
}

TEST(SimLoginItemsTest, AFailedRegistrationChangesNothing)
{
    SimLoginItems items;
    items.setRegisterError(PlatformError{.description = "autostart directory is not writable"});
    EXPECT_EQ(items.registerLoginItem()->description, "autostart directory is not writable");
    EXPECT_EQ(items.status(), LoginItemStatus::notRegistered);

    items.setRegisterError(std::nullopt);
    EXPECT_EQ(items.registerLoginItem(), std::nullopt);
    EXPECT_EQ(items.status(), LoginItemStatus::enabled);
    items.setUnregisterError(PlatformError{.description = "busy"});
    EXPECT_TRUE(items.unregisterLoginItem().has_value());
    EXPECT_EQ(items.status(), LoginItemStatus::enabled);
}

} // namespace
} // namespace quilo

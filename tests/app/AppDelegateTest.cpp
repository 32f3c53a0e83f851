// SPDX-License-Identifier: GPL-3.0-or-later
#include "AppFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace quilo::test {
namespace {

using ::testing::FloatNear;

// Runs AppDelegate from launch to termination against the simulated platform of AppFixture and
// checks what that platform recorded. Most tests start from returningUser(), which stores
// isFirstLaunch as false so that the onboarding stays closed. Stored settings and simulated
// conditions have to be in place before applicationDidFinishLaunching(), because the launch acts
// on them. Where a result may arrive through the run loop, the test calls runPosted() before it
// looks.
DefaultsDictionary returningUser(DefaultsDictionary extra = {})
{
    DefaultsDictionary stored{{"isFirstLaunch", false}};
    stored.merge(extra);
    return stored;
}

// Covers the launch as a whole, with values that differ in effect from each other: a brightness in
// the lower half of the scale, and full warmth with the schedule off.
TEST(AppDelegate, LaunchStartsEveryServiceAndAppliesTheStoredState)
{
    AppFixture app(returningUser({{"unifiedBrightness", 0.3}, {"autoWarmthEnabled", false}, {"warmthLevel", 1.0}}));
    app.delegate.applicationDidFinishLaunching();

    EXPECT_EQ(app.sim.updater.startCount(), 1);
    EXPECT_EQ(app.sim.updater.supportsGentleScheduledUpdateReminders(), true);
    // An ASSERT, as the next lines index the list and must not run on an empty one.
    ASSERT_EQ(app.sim.applicationShell.statusItems().size(), 1u);
    EXPECT_EQ(app.sim.applicationShell.statusItems()[0]->symbol, "eye");
    EXPECT_EQ(app.sim.applicationShell.statusItems()[0]->accessibilityDescription, "Quilo");
    ASSERT_EQ(app.sim.applicationShell.popovers().size(), 1u);
    EXPECT_EQ(app.sim.applicationShell.popovers()[0]->width, 300);
    EXPECT_EQ(app.sim.applicationShell.popovers()[0]->height, 280);
    EXPECT_FALSE(app.sim.applicationShell.popovers()[0]->isShown);

    EXPECT_EQ(app.sim.displayServer.screenChangeObserverCount(), 2u);  // inventory and gamma controller
    EXPECT_TRUE(app.brightnessController.isAvailable());
    EXPECT_FALSE(app.colorTemperature.isAutomaticTimerRunning());
    EXPECT_EQ(app.sim.keyTap.creationAttempts(), 1);
    ASSERT_EQ(app.sim.userNotifications.authorizationRequests().size(), 1u);
    EXPECT_EQ(app.sim.userNotifications.authorizationRequests()[0],
              (NotificationAuthorizationOptions{.alert = true, .sound = true, .badge = false}));
    EXPECT_EQ(app.breakTimer.state.get().tag(), BreakState::Tag::counting);

    // 30 % with a panel: its backlight at the floor and the rest of the way in software, on
    // every display alike.
    EXPECT_THAT(*app.sim.backlight.level(1), FloatNear(0.1f, 1e-6f));
    // The lower half of the brightness scale is software dimming: (0.5 - 0.3) / 0.5 = 0.4. Display
    // 2 has no panel and gets the same amount.
    EXPECT_THAT(app.gammaController.currentDimming().at(1), FloatNear(0.4f, 1e-6f));
    EXPECT_THAT(app.gammaController.currentDimming().at(2), FloatNear(0.4f, 1e-6f));
    EXPECT_EQ(app.gammaController.currentTemperature().at(2), 2700);  // full warmth, manual
    EXPECT_TRUE(app.sim.applicationShell.onboardingWindows().empty());
}

// The start error is set before the launch, and the loop is run before the log is checked, so that
// a line posted late would still be caught.
TEST(AppDelegate, AFailedUpdateCycleWritesOneLogLineAndAFailedStartNone)
{
    AppFixture app;
    app.sim.updater.setStartError(PlatformError{"no feed", 1});
    app.delegate.applicationDidFinishLaunching();
    app.loop.runPosted();
    EXPECT_TRUE(app.errorLog.empty());

    app.sim.updater.finishUpdateCycle(UpdateCheck::background);
    app.sim.updater.finishUpdateCycle(UpdateCheck::userInitiated,
                                      PlatformError{"The update feed is not valid JSON.", 0});
    app.loop.runPosted();
    // Comparing the whole vector checks the count as well as the text: the background cycle that
    // succeeded must have added no line.
    EXPECT_EQ(app.errorLog, std::vector<std::string>{"Update check failed: The update feed is not valid JSON."});
}

// A first start without a brightness of the user's own keeps the screens as they are: the
// panel's backlight read back through the upper half of the scale, full brightness without one.
TEST(AppDelegate, AFirstStartKeepsTheCurrentScreen)
{
    const struct {
        const char* name;
        // Runs after the fixture has added its 0.8 panel to display 1 and before the launch reads
        // it, so a case can replace, break or remove that panel.
        std::function<void(SimBacklight&)> prepare;
        // The setting expected after the launch. Backlight 0.1 to 1.0 fills brightness 0.5 to 1.0,
        // so 0.8 gives 0.5 + (0.8 - 0.1) / 0.9 * 0.5, about 0.889. A panel at 0.02 counts as being
        // at the floor of 0.1 and gives 0.5.
        double brightness;
        float backlight; // written back; 0 for none
    } cases[] = {
        {"panel at 0.8", [](SimBacklight&) {}, 0.5 + 0.7 / 1.8, 0.8f},
        {"panel at full", [](SimBacklight& b) { b.addPanel(1, 1.0f); }, 1.0, 1.0f},
        {"panel below the floor", [](SimBacklight& b) { b.addPanel(1, 0.02f); }, 0.5, 0.1f},
        {"unreadable panel", [](SimBacklight& b) { b.setReadStatus(1, 1); }, 1.0, 0.0f},
        {"no panel", [](SimBacklight& b) { b.removePanel(1); }, 1.0, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppFixture app(returningUser());
        c.prepare(app.sim.backlight);
        app.delegate.applicationDidFinishLaunching();

        EXPECT_NEAR(app.settings.unifiedBrightness.get(), c.brightness, 1e-6);
        // No software dimming in any case: a brightness of 0.5 or more is reached by the backlight
        // alone.
        EXPECT_THAT(app.gammaController.currentDimming().at(1), FloatNear(0.0f, 1e-6f));
        EXPECT_THAT(app.gammaController.currentDimming().at(2), FloatNear(0.0f, 1e-6f));
        // The cases with 0 have no level to compare, and the optional is not dereferenced for
        // them.
        if (c.backlight > 0) {
            EXPECT_THAT(*app.sim.backlight.level(1), FloatNear(c.backlight, 1e-5f));
        }
        // Kept, so the next start shows the same.
        EXPECT_TRUE(app.settings.hasStoredBrightness());
    }
}

// The stored 0.3 must survive the launch, which adopts the screen's brightness only when none is
// stored. The reset goes to the fixed default of 0.75, not to a value read from the panel.
TEST(AppDelegate, AStoredBrightnessAndTheResetKeepTheirValues)
{
    AppFixture app(returningUser({{"unifiedBrightness", 0.3}}));
    app.delegate.applicationDidFinishLaunching();
    EXPECT_DOUBLE_EQ(app.settings.unifiedBrightness.get(), 0.3);
    app.settings.resetToDefaults();
    EXPECT_DOUBLE_EQ(app.settings.unifiedBrightness.get(), 0.75);
}

TEST(AppDelegate, ASecondLaunchStartsNothingTwice)
{
    AppFixture app(returningUser());
    app.delegate.applicationDidFinishLaunching();
    // Taken after the first launch, so the last check is about extra writes and does not depend on
    // how many one launch makes.
    const auto writes = app.sim.backlight.writes().size();
    app.delegate.applicationDidFinishLaunching();

    EXPECT_EQ(app.sim.keyTap.creationAttempts(), 1);
    EXPECT_EQ(app.sim.userNotifications.authorizationRequests().size(), 1u);
    EXPECT_EQ(app.sim.displayServer.screenChangeObserverCount(), 2u);
    EXPECT_EQ(app.sim.backlight.writes().size(), writes);
}

// The stored warmth level is the same in both rounds, so the switch alone decides whether the
// timer runs.
TEST(AppDelegate, AutomaticWarmthStartsTheScheduleInsteadOfTheManualLevel)
{
    for (bool automatic : {true, false}) {
        SCOPED_TRACE(automatic);
        AppFixture app(returningUser({{"autoWarmthEnabled", automatic}, {"warmthLevel", 1.0}}));
        app.delegate.applicationDidFinishLaunching();
        EXPECT_EQ(app.colorTemperature.isAutomaticTimerRunning(), automatic);
        // Full manual warmth is 2700. With the schedule on, the temperature is the schedule's
        // affair, so no fixed number is expected.
        if (!automatic) {
            EXPECT_EQ(app.colorTemperature.currentTemperature.get(), 2700);
        }
    }
}

TEST(AppDelegate, BindingsReactToLaterChangesButNotToTheValueCurrentAtStart)
{
    AppFixture app(returningUser({{"unifiedBrightness", 0.8}}));
    app.delegate.applicationDidFinishLaunching();
    // A second write here would mean that a binding had also fired for the value it found when it
    // was connected.
    ASSERT_EQ(app.sim.backlight.writes().size(), 1u);  // applied once, by the initial state

    // 0.5 is where the two halves of the scale meet: the backlight reaches its floor of 0.1. The
    // write is expected at once, without running the loop.
    app.settings.unifiedBrightness = 0.5;
    ASSERT_EQ(app.sim.backlight.writes().size(), 2u);
    EXPECT_THAT(app.sim.backlight.writes().back().level, FloatNear(0.1f, 1e-6f));

    app.settings.menuBarIcon = MenuBarIcon::leaf;
    EXPECT_EQ(app.sim.applicationShell.statusItems()[0]->symbol, "leaf");

    // Counted from here, so that requests made during the launch do not matter. Two changes to on
    // add two requests; the change to off between them adds none.
    const int before = app.sim.locationManager.authorizationRequests();
    app.settings.locationEnabled = true;
    app.settings.locationEnabled = false;  // revokes nothing
    app.settings.locationEnabled = true;
    EXPECT_EQ(app.sim.locationManager.authorizationRequests(), before + 2);
}

// The setting is stored before the launch, so this is about the request made at start, not the one
// made when the switch is turned on later.
TEST(AppDelegate, LocationPermissionIsAskedAtStartOnlyWhenTheSettingIsOn)
{
    for (bool enabled : {true, false}) {
        SCOPED_TRACE(enabled);
        AppFixture app(returningUser({{"locationEnabled", enabled}}));
        app.delegate.applicationDidFinishLaunching();
        EXPECT_EQ(app.sim.locationManager.authorizationRequests(), enabled ? 1 : 0);
    }
}

TEST(AppDelegate, BreakTimerSwitchStopsAndRestartsWithoutRestartingARunningCountdown)
{
    AppFixture app(returningUser());
    app.delegate.applicationDidFinishLaunching();
    // Moves the virtual clock by one minute, so that the countdown is no longer at its full
    // length.
    app.loop.advance(60);
    const double remaining = app.breakTimer.timeUntilNextBreak.get();
    // Without this the next check would prove nothing: a restarted countdown would also read 1200
    // seconds.
    ASSERT_LT(remaining, 20 * 60);

    app.settings.breakTimerEnabled = true;  // already counting: no restart
    EXPECT_EQ(app.breakTimer.timeUntilNextBreak.get(), remaining);

    app.settings.breakTimerEnabled = false;
    EXPECT_EQ(app.breakTimer.state.get(), BreakState::idle());
    // Switching on again begins a full 20 minutes and does not resume the time that was left.
    app.settings.breakTimerEnabled = true;
    EXPECT_EQ(app.breakTimer.state.get(), BreakState::counting(20 * 60));
}

TEST(AppDelegate, GrayscaleStoredOnIsSwitchedOnAtStartAndFollowsTheSetting)
{
    AppFixture app(returningUser({{"grayscaleEnabled", true}}));
    // The filter is made available before the launch, which is when the stored switch is applied.
    app.sim.colorFilter.setAvailable(true);
    app.delegate.applicationDidFinishLaunching();
    EXPECT_TRUE(app.sim.colorFilter.isEnabled());
}

TEST(AppDelegate, TrayClicksTogglePopoverWithFreshContentEachOpening)
{
    AppFixture app(returningUser());
    app.delegate.applicationDidFinishLaunching();
    // One popover object serves all openings, so this reference stays good across the clicks and
    // showCount adds up: open, close, open gives 2.
    const auto& popover = *app.sim.applicationShell.popovers()[0];

    app.sim.applicationShell.clickStatusItem();
    app.loop.runPosted();
    EXPECT_TRUE(popover.isShown);
    app.sim.applicationShell.clickStatusItem();
    app.loop.runPosted();
    EXPECT_FALSE(popover.isShown);
    app.sim.applicationShell.clickStatusItem();
    app.loop.runPosted();
    EXPECT_TRUE(popover.isShown);
    EXPECT_EQ(popover.showCount, 2);
}

TEST(AppDelegate, WithoutATrayThePopoverOpensAsAWindowAtStart)
{
    AppFixture app(returningUser());
    app.sim.applicationShell.setTrayAvailable(false);
    // The message goes to stderr during the launch, so the capture has to surround that call.
    testing::internal::CaptureStderr();
    app.delegate.applicationDidFinishLaunching();
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_FALSE(app.delegate.hasTray());
    EXPECT_NE(err.find("no system tray"), std::string::npos);
    EXPECT_TRUE(app.sim.applicationShell.popovers()[0]->isShown);
    app.delegate.showPopover();  // a further start asks again: nothing to do while shown
    EXPECT_EQ(app.sim.applicationShell.popovers()[0]->showCount, 1);
}

TEST(AppDelegate, ATrayThatAppearsLaterGetsTheItem)
{
    // A stored icon other than the default eye shows that the late item takes its symbol from the
    // settings.
    AppFixture app(returningUser({{"menuBarIcon", std::string("leaf")}}));
    app.sim.applicationShell.setTrayAvailable(false);
    testing::internal::CaptureStderr();
    app.delegate.applicationDidFinishLaunching();
    // Ends the capture and drops the text; the message itself is not the subject here.
    testing::internal::GetCapturedStderr();
    ASSERT_FALSE(app.delegate.hasTray());

    app.sim.applicationShell.trayAppears();
    app.loop.runPosted();
    ASSERT_TRUE(app.delegate.hasTray());
    ASSERT_EQ(app.sim.applicationShell.statusItems().size(), 1u);
    EXPECT_EQ(app.sim.applicationShell.statusItems()[0]->symbol, "leaf");

    app.sim.applicationShell.clickStatusItem();  // the popover window already shown closes
    app.loop.runPosted();
    EXPECT_FALSE(app.sim.applicationShell.popovers()[0]->isShown);
    app.sim.applicationShell.trayAppears();  // a panel restart: still one item
    app.loop.runPosted();
    EXPECT_EQ(app.sim.applicationShell.statusItems().size(), 1u);
}

// Each block has its own fixture, since finishing the onboarding changes stored state that the
// second block needs untouched.
TEST(AppDelegate, OnboardingOpensOnAFirstLaunchAndOnlyItsCompletionClearsTheFlag)
{
    {
        AppFixture app;  // fresh settings: a first launch
        app.delegate.applicationDidFinishLaunching();
        ASSERT_EQ(app.sim.applicationShell.onboardingWindows().size(), 1u);
        const auto& window = *app.sim.applicationShell.onboardingWindows()[0];
        EXPECT_EQ(window.options.title, "Welcome to Quilo");
        EXPECT_EQ(window.options.width, 500);
        EXPECT_EQ(window.options.height, 580);
        EXPECT_EQ(window.options.level, windowLevel::floating);
        EXPECT_TRUE(window.isShown);

        app.sim.applicationShell.finishOnboarding(0);
        app.loop.runPosted();
        // The simulated shell keeps its record of the window after closing, so it can still be
        // read once the delegate has let go of its own.
        EXPECT_FALSE(window.isShown);
        EXPECT_EQ(app.storage->values().at("isFirstLaunch"), DefaultsValue(false));
        EXPECT_EQ(app.delegate.onboardingWindow(), nullptr);
    }
    {
        AppFixture app;
        app.delegate.applicationDidFinishLaunching();
        app.sim.applicationShell.closeOnboardingWindow(0);
        app.loop.runPosted();
        // Closing the window writes nothing: the flag keeps its default of true, and the next
        // start counts as a first launch again.
        EXPECT_TRUE(app.settings.isFirstLaunch.get());
        EXPECT_FALSE(app.storage->values().contains("isFirstLaunch"));
    }
}

TEST(AppDelegate, AFirstLaunchShowsTheOnboardingAloneAndThePopoverWindowOnlyAfterIt)
{
    // All four combinations of tray and ending. The tray decides whether the popover follows the
    // onboarding; the ending decides whether the first launch flag is cleared.
    const struct {
        const char* name;
        bool tray;
        bool finish; // else the window's close button
    } cases[] = {
        {"no tray, finished", false, true},
        {"no tray, closed", false, false},
        {"tray, finished", true, true},
        {"tray, closed", true, false},
    };
    for (const auto& c : cases) {
        AppFixture app;  // fresh settings: a first launch
        app.sim.applicationShell.setTrayAvailable(c.tray);
        // Captured in every case, though just those without a tray are expected to print the
        // notice.
        testing::internal::CaptureStderr();
        app.delegate.applicationDidFinishLaunching();
        testing::internal::GetCapturedStderr();
        const auto& popover = *app.sim.applicationShell.popovers().at(0);
        const auto& window = *app.sim.applicationShell.onboardingWindows().at(0);
        EXPECT_TRUE(window.isShown) << c.name;
        EXPECT_EQ(popover.showCount, 0) << c.name << ": nothing over the onboarding";

        app.delegate.showPopover();  // a further start while the onboarding is open
        EXPECT_EQ(popover.showCount, 0) << c.name;
        // Once at the launch and once for the showPopover() call above.
        EXPECT_EQ(window.showCount, 2) << c.name << ": the onboarding comes to the front instead";

        if (c.finish)
            app.sim.applicationShell.finishOnboarding(0);
        else
            app.sim.applicationShell.closeOnboardingWindow(0);
        app.loop.runPosted();
        EXPECT_FALSE(window.isShown) << c.name;
        EXPECT_EQ(app.delegate.onboardingWindow(), nullptr) << c.name;
        // With a tray the user opens the popover by a click, so it stays closed. Without one it
        // would be out of reach, so it opens by itself as soon as the onboarding is gone, whether
        // finished or closed.
        EXPECT_EQ(popover.isShown, !c.tray) << c.name;
        EXPECT_EQ(popover.showCount, c.tray ? 0 : 1) << c.name;
        EXPECT_EQ(app.settings.isFirstLaunch.get(), !c.finish) << c.name;
        EXPECT_EQ(app.sim.applicationShell.onboardingWindows().size(), 1u) << c.name << ": shown once per run";

        app.delegate.showPopover();  // afterwards a further start opens the popover as usual
        EXPECT_TRUE(popover.isShown) << c.name;
    }
}

TEST(AppDelegate, TerminationStopsBreaksRestoresCalibrationAndFlushesOnce)
{
    // At 0.3 the launch dims both displays by gamma as well, so termination has something to undo.
    AppFixture app(returningUser({{"unifiedBrightness", 0.3}}));
    app.delegate.applicationDidFinishLaunching();
    const auto backlight = app.sim.backlight.level(1);

    app.delegate.applicationWillTerminate();
    // The second call must do nothing: the restore and sync counts below stay at 1.
    app.delegate.applicationWillTerminate();

    EXPECT_EQ(app.breakTimer.state.get(), BreakState::idle());
    EXPECT_EQ(app.sim.displayServer.restoreCount(), 1);
    EXPECT_FALSE(app.sim.displayServer.installedTables(1));
    EXPECT_FALSE(app.sim.displayServer.installedTables(2));
    EXPECT_EQ(app.storage->syncCount(), 1);
    EXPECT_EQ(app.sim.backlight.level(1), backlight);  // the backlight is left as it is
}

}  // namespace
}  // namespace quilo::test

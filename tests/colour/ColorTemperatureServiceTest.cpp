// SPDX-License-Identifier: GPL-3.0-or-later
#include "colour/ColorTemperatureService.h"

#include "base/Calendar.h"
#include "base/DefaultsDomain.h"
#include "base/VirtualRunLoop.h"
#include "colour/GammaController.h"
#include "colour/LocationService.h"
#include "colour/ScheduleService.h"
#include "core/SettingsManager.h"
#include "dimming/DisplayService.h"
#include "platform/sim/SimPlatform.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace quilo {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr DisplayId kPanel = 1;
constexpr DisplayId kMonitor = 2;

struct TemperatureEvent {
    double at; // seconds after the fixture's start
    std::int64_t kelvin;
};

// The whole colour path over two simulated displays: settings, schedule, gamma controller and
// the service, on a virtual clock at 2026-03-02 13:00 in Berlin. The schedule is not started,
// so tests place the sun where they need it.
struct ColourFixture {
    explicit ColourFixture(DefaultsDictionary stored = {})
        : storage(std::make_shared<MemoryDefaultsStorage>(std::move(stored))), domain(storage),
          settings(domain)
    {
        sim.displayServer.setDisplays(
            {SimDisplay{kPanel, {0, 0, 1440, 900}, true, true, DisplayMode{2880, 1800}},
             SimDisplay{kMonitor, {1440, 0, 2560, 1440}, false, false, DisplayMode{2560, 1440}}});
        gamma.start();
        loop.runPosted();
        service = std::make_unique<ColorTemperatureService>(settings, gamma, schedule, loop);
        record = service->currentTemperature.changes([this](const std::int64_t& k) {
            temperatures.push_back({secondsBetween(origin, loop.now()), k});
        });
    }

    // The temperature the gamma controller holds for a display (what its tables are built from).
    int onScreen(DisplayId id = kPanel) const
    {
        const auto& map = gamma.currentTemperature();
        const auto it = map.find(id);
        return it == map.end() ? GammaController::defaultTemperature : it->second;
    }

    void expectTimeline(const std::vector<TemperatureEvent>& expected) const
    {
        ASSERT_EQ(temperatures.size(), expected.size()) << "events recorded vs expected";
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_NEAR(temperatures[i].at, expected[i].at, 1e-5) << "event " << i;
            EXPECT_EQ(temperatures[i].kelvin, expected[i].kelvin)
                << "event " << i << " at " << expected[i].at;
        }
    }

    test::ScopedTimeZone zone{"Europe/Berlin"};
    VirtualRunLoop loop;
    TimePoint origin = loop.now();
    SimPlatform sim{loop};
    std::shared_ptr<MemoryDefaultsStorage> storage;
    DefaultsDomain domain;
    SettingsManager settings;
    Calendar calendar{loop};
    DisplayService displayService{sim.displayServer};
    GammaController gamma{displayService, sim.displayServer};
    LocationService location{sim.locationManager, settings};
    ScheduleService schedule{location, loop, calendar};
    std::unique_ptr<ColorTemperatureService> service;
    std::vector<TemperatureEvent> temperatures;
    Subscription record;
};

const DefaultsDictionary kManual{{"autoWarmthEnabled", false}};

// The 15 steps of a fade, starting 0.02 s after `start`.
std::vector<TemperatureEvent> fade(double start, std::vector<std::int64_t> kelvins)
{
    std::vector<TemperatureEvent> events;
    for (std::size_t i = 0; i < kelvins.size(); ++i)
        events.push_back({start + 0.02 * static_cast<double>(i + 1), kelvins[i]});
    return events;
}

std::vector<TemperatureEvent> concat(std::vector<TemperatureEvent> a, const std::vector<TemperatureEvent>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct WarmthCase {
    double level;
    std::int64_t kelvin;
    double storedWarmth;
};

TEST(ColorTemperatureService, SetWarmthClampsTheLevelAndAppliesTheScaleAtOnce)
{
    const WarmthCase cases[] = {
        {0, 6500, 0},  {0.25, 5550, 0.25}, {0.5, 4600, 0.5}, {1, 2700, 1},         {0.33, 5246, 0.33},
        {-1, 6500, 0}, {1.5, 2700, 1},     {kNaN, 6500, 0},  {kInfinity, 2700, 1}, {-kInfinity, 6500, 0},
    };
    for (const WarmthCase& c : cases) {
        SCOPED_TRACE(c.level);
        ColourFixture f(kManual);
        f.sim.displayServer.clearRecords();
        f.service->setWarmth(c.level);
        EXPECT_EQ(f.service->currentTemperature.get(), c.kelvin);
        EXPECT_EQ(f.service->currentWarmth.get(), c.storedWarmth);
        EXPECT_EQ(f.onScreen(kPanel), c.kelvin);
        EXPECT_EQ(f.onScreen(kMonitor), c.kelvin);
        EXPECT_EQ(f.sim.displayServer.installs().size(), 2u); // one install per display, no fade
        EXPECT_EQ(f.loop.pendingTimers(), 0u);
    }
}

struct TargetCase {
    std::int64_t day;
    std::int64_t night;
    SunPosition position;
    std::int64_t target; // what the service computes and publishes
    int screen;          // what the gamma controller holds after clamping
};

TEST(ColorTemperatureService, TargetFollowsTheSunBetweenDayAndNight)
{
    constexpr std::int64_t maxK = std::numeric_limits<std::int32_t>::max();
    const TargetCase cases[] = {
        {6500, 3400, SunPosition::sunset(0.5), 4950, 4950},
        {6500, 3400, SunPosition::sunrise(0.5), 4950, 4950},
        {6500, 3400, SunPosition::day(), 6500, 6500},
        {6500, 3400, SunPosition::night(), 3400, 3400},
        {6500, 3400, SunPosition::sunrise(0), 3400, 3400},
        {6500, 3400, SunPosition::sunrise(1), 6500, 6500},
        {6500, 3400, SunPosition::sunset(0), 6500, 6500},
        {6500, 3400, SunPosition::sunset(1), 3400, 3400},
        {6500, 2700, SunPosition::sunrise(1.0 / 3), 3966, 3966}, // trunc(3800 / 3) = 1266
        {6500, 2700, SunPosition::sunset(1.0 / 3), 5234, 5234},
        {4000, 4000, SunPosition::sunrise(0.3), 4000, 4000},
        {4000, 4000, SunPosition::sunset(0.7), 4000, 4000},
        {4000, 4000, SunPosition::night(), 4000, 4000},
        // Written into the settings file by hand: not clamped by the service, bounded on screen.
        {25000, 500, SunPosition::day(), 25000, 10000},
        {25000, 500, SunPosition::night(), 500, 1000},
        {25000, 500, SunPosition::sunrise(0.5), 12750, 10000},
        {-300, 500, SunPosition::sunset(0.5), 100, 1000},
        {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min(),
         SunPosition::sunrise(0.75), maxK, 10000},
        {std::numeric_limits<std::int64_t>::min(), 6500, SunPosition::day(), -maxK, 1000},
    };
    for (const TargetCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.day << "/" << c.night << " " << testing::PrintToString(c.position.progress()));
        ColourFixture f({{"colorTemperatureDay", c.day}, {"colorTemperatureNight", c.night}});
        f.schedule.currentSunPosition = c.position;
        EXPECT_EQ(f.service->targetTemperature(), c.target);
        f.service->startAutomaticMode();
        EXPECT_EQ(f.service->currentTemperature.get(), c.target);
        EXPECT_EQ(f.onScreen(kPanel), c.screen);
        EXPECT_EQ(f.onScreen(kMonitor), c.screen);
    }
}

TEST(ColorTemperatureService, TurningAutomaticOnFadesToTheTargetThenTicksEveryMinute)
{
    ColourFixture f(kManual);
    f.schedule.currentSunPosition = SunPosition::night(); // night is 2700 K by default
    f.settings.autoWarmthEnabled = true;
    f.loop.advance(30);
    // The sun comes up between ticks: the screen keeps its temperature until the next one.
    f.schedule.currentSunPosition = SunPosition::day();
    EXPECT_EQ(f.onScreen(), 2700);
    f.loop.advance(100);

    const auto expected = concat(
        fade(0, {6247, 5994, 5740, 5487, 5234, 4980, 4727, 4474, 4220, 3967, 3714, 3460, 3207, 2954, 2700}),
        {{0.3, 2700}, {60.3, 6500}, {120.3, 6500}});
    f.expectTimeline(expected);
    EXPECT_TRUE(f.service->isAutomaticTimerRunning());
    EXPECT_EQ(f.onScreen(kMonitor), 6500);
}

TEST(ColorTemperatureService, EveryFadeStepIsInstalledOnEveryDisplay)
{
    ColourFixture f(kManual);
    f.schedule.currentSunPosition = SunPosition::night();
    f.sim.displayServer.clearRecords();
    f.settings.autoWarmthEnabled = true;
    f.loop.advance(0.31);
    // 15 steps and the target applied once more when automatic mode starts, on two displays.
    EXPECT_EQ(f.sim.displayServer.installs().size(), 2u * 16u);
}

TEST(ColorTemperatureService, ANewFadeReplacesTheRunningOneAndDropsItsCompletion)
{
    ColourFixture f(kManual); // stored warmth 0.5: 4600 K
    f.schedule.currentSunPosition = SunPosition::night();
    f.settings.autoWarmthEnabled = true;
    f.loop.advance(0.11); // five steps of the fade to 2700 K
    f.settings.autoWarmthEnabled = false;
    f.loop.advance(120);

    const auto expected = concat(fade(0, {6247, 5994, 5740, 5487, 5234}),
                                 fade(0.11, {5192, 5150, 5108, 5065, 5023, 4981, 4939, 4896, 4854, 4812, 4770,
                                             4727, 4685, 4643, 4600}));
    f.expectTimeline(expected);
    // The first fade's completion never ran, so automatic mode never started.
    EXPECT_FALSE(f.service->isAutomaticTimerRunning());
    EXPECT_FALSE(f.service->isAnimating());
    EXPECT_EQ(f.onScreen(), 4600);
}

TEST(ColorTemperatureService, TurningAutomaticOffStopsTheMinuteTimerAtOnceAndFadesToTheStoredLevel)
{
    struct Case {
        double storedLevel;
        std::int64_t kelvin; // unclamped scale of the stored level
        int screen;
    };
    const Case cases[] = {
        {1, 2700, 2700},
        {0.25, 5550, 5550},
        {-1, 10300, 10000}, // out of range by hand: bounded by the gamma controller
        {3, -4900, 1000},
        {kNaN, 6500, 6500},
        {1e300, -static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()), 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.storedLevel);
        ColourFixture f({{"warmthLevel", c.storedLevel}});
        f.schedule.currentSunPosition = SunPosition::day();
        f.service->startAutomaticMode();
        f.temperatures.clear();
        f.loop.advance(10);
        f.settings.autoWarmthEnabled = false;
        EXPECT_FALSE(f.service->isAutomaticTimerRunning());
        f.loop.advance(120);
        ASSERT_EQ(f.temperatures.size(), 15u) << "the fade alone, no minute tick";
        EXPECT_NEAR(f.temperatures.back().at, 10.3, 1e-5);
        EXPECT_EQ(f.temperatures.back().kelvin, c.kelvin);
        EXPECT_EQ(f.onScreen(), c.screen);
        // The fade leaves the manual warmth alone.
        EXPECT_EQ(f.service->currentWarmth.get(), 0.5);
    }
}

TEST(ColorTemperatureService, AFadeToAboveTheRangeIsBoundedOnScreenAtEveryStep)
{
    ColourFixture f({{"warmthLevel", -1.0}});
    f.schedule.currentSunPosition = SunPosition::day();
    f.service->startAutomaticMode();
    f.temperatures.clear();
    f.settings.autoWarmthEnabled = false;
    f.loop.advance(1);
    f.expectTimeline(fade(
        0, {6753, 7006, 7260, 7513, 7766, 8020, 8273, 8526, 8780, 9033, 9286, 9540, 9793, 10046, 10300}));
    EXPECT_EQ(f.onScreen(), 10000);
    for (const TableInstall& install : f.sim.displayServer.installs())
        for (const auto* table : {&install.tables.red, &install.tables.green, &install.tables.blue})
            for (float v : *table)
                ASSERT_TRUE(std::isfinite(v) && v >= 0 && v <= 1);
}

TEST(ColorTemperatureService, ChangingTheDayTemperatureInAutomaticModeInstallsTheNewValueAtOnce)
{
    ColourFixture f;
    f.schedule.currentSunPosition = SunPosition::day();
    f.service->startAutomaticMode();
    ASSERT_EQ(f.onScreen(), 6500);
    f.settings.colorTemperatureDay = 5000;
    EXPECT_EQ(f.service->currentTemperature.get(), 5000);
    EXPECT_EQ(f.onScreen(kPanel), 5000);
    EXPECT_EQ(f.onScreen(kMonitor), 5000);

    // The night temperature reacts the same way, and mid-transition both count.
    f.schedule.currentSunPosition = SunPosition::sunset(0.5);
    f.settings.colorTemperatureNight = 3000;
    EXPECT_EQ(f.onScreen(), 4000);
    EXPECT_FALSE(f.service->isAnimating());
}

TEST(ColorTemperatureService, DayAndNightTemperaturesDoNotTouchTheScreenInManualMode)
{
    ColourFixture f(kManual);
    f.service->setWarmth(0.25);
    f.sim.displayServer.clearRecords();
    f.temperatures.clear();
    f.settings.colorTemperatureDay = 5000;
    f.settings.colorTemperatureNight = 2000;
    EXPECT_TRUE(f.sim.displayServer.installs().empty());
    EXPECT_TRUE(f.temperatures.empty());
    EXPECT_EQ(f.onScreen(), 5550);
}

TEST(ColorTemperatureService, TheWarmthLevelDrivesTheScreenInManualModeOnly)
{
    ColourFixture manual(kManual);
    manual.settings.warmthLevel = 1.0;
    EXPECT_EQ(manual.onScreen(), 2700);
    EXPECT_EQ(manual.service->currentWarmth.get(), 1.0);
    manual.settings.warmthLevel = -1.0;
    EXPECT_EQ(manual.onScreen(), 6500);
    EXPECT_EQ(manual.service->currentWarmth.get(), 0.0);

    ColourFixture automatic;
    automatic.schedule.currentSunPosition = SunPosition::night();
    automatic.service->startAutomaticMode();
    automatic.sim.displayServer.clearRecords();
    automatic.settings.warmthLevel = 0.1;
    EXPECT_TRUE(automatic.sim.displayServer.installs().empty());
    EXPECT_EQ(automatic.onScreen(), 2700);
    EXPECT_EQ(automatic.service->currentWarmth.get(), 0.5);
}

TEST(ColorTemperatureService, AutomaticModeFollowsTheRunningSchedule)
{
    // Default times (no location): the sunset window opens at 18:15.
    ColourFixture f;
    f.loop.advance(secondsBetween(f.loop.now(), Calendar::date(2026, 3, 2, 18, 14).value()));
    f.temperatures.clear();
    const double t0 = secondsBetween(f.origin, f.loop.now());
    f.schedule.start();
    f.service->startAutomaticMode();
    f.loop.advance(180);
    // At each minute the schedule evaluates first (its timer was started first), then the
    // service reads the new position.
    const std::vector<TemperatureEvent> expected{
        {t0, 6500},
        {t0 + 60, 6500},  // sunset, progress 0
        {t0 + 120, 6374}, // 6500 - trunc(3800 / 30)
        {t0 + 180, 6247}, // 6500 - trunc(3800 * 2 / 30)
    };
    f.expectTimeline(expected);
}

TEST(ColorTemperatureService, StartingAutomaticModeAgainKeepsOneMinuteTimer)
{
    ColourFixture f;
    f.schedule.currentSunPosition = SunPosition::night();
    f.service->startAutomaticMode();
    f.loop.advance(30);
    f.service->startAutomaticMode();
    f.temperatures.clear();
    f.loop.advance(60);
    ASSERT_EQ(f.temperatures.size(), 1u);
    EXPECT_NEAR(f.temperatures[0].at, 90, 1e-5);
}

TEST(ColorTemperatureService, TimersDieWithTheService)
{
    ColourFixture f(kManual);
    f.schedule.currentSunPosition = SunPosition::night();
    f.settings.autoWarmthEnabled = true; // a fade whose completion starts the minute timer
    f.loop.advance(0.05);
    const int before = f.onScreen();
    const std::size_t installs = f.sim.displayServer.installs().size();
    f.record.cancel();
    f.service.reset();
    f.loop.advance(120);
    f.settings.autoWarmthEnabled = false;
    f.settings.warmthLevel = 1.0;
    EXPECT_EQ(f.onScreen(), before);
    EXPECT_EQ(f.sim.displayServer.installs().size(), installs);
    EXPECT_EQ(f.loop.pendingTimers(), 0u);
}

TEST(ColorTemperatureService, TheWarmthScaleSaturatesInsteadOfOverflowing)
{
    EXPECT_EQ(ColorTemperatureService::temperatureForWarmth(0.5), 4600);
    EXPECT_EQ(ColorTemperatureService::temperatureForWarmth(-1), 10300);
    EXPECT_EQ(ColorTemperatureService::temperatureForWarmth(kNaN), 6500);
    EXPECT_EQ(ColorTemperatureService::temperatureForWarmth(-kInfinity),
              std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(ColorTemperatureService::temperatureForWarmth(kInfinity),
              -static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()));
}

} // namespace
} // namespace quilo

// SPDX-License-Identifier: GPL-3.0-or-later
#include "colour/ScheduleService.h"

#include "base/Calendar.h"
#include "base/DefaultsDomain.h"
#include "base/VirtualRunLoop.h"
#include "colour/LocationService.h"
#include "colour/SunCalculator.h"
#include "core/SettingsManager.h"
#include "platform/sim/SimPlatform.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace quilo {

// Checks how ScheduleService derives sunrise, sunset and the sun's position from the clock and the
// current location. ScheduleFixture starts a virtual loop at a chosen local time, and its build
// step creates the services and records each position and sunrise change with its offset from the
// start. Tests then usually start the schedule, advance the loop and compare the recorded events
// or current values. Expected times are fixed clock times or come from SunCalculator. The printing
// overloads make failures readable, and GoogleTest finds them through the namespace of the printed
// type.
void PrintTo(const SunPosition& p, std::ostream* os)
{
    switch (p.phase()) {
    case SunPosition::Phase::sunrise:
        *os << "sunrise(" << p.progress() << ")";
        return;
    case SunPosition::Phase::sunset:
        *os << "sunset(" << p.progress() << ")";
        return;
    case SunPosition::Phase::day:
        *os << "day";
        return;
    case SunPosition::Phase::night:
        *os << "night";
        return;
    }
}

namespace {

const Location kBerlin{52.52, 13.405, 1000, {}};
// Far north and well west of Greenwich, which puts the midsummer sunset after local midnight.
const Location kReykjavik{64.1466, -21.9426, 1000, {}};

// Reads the process time zone, so the wanted zone must be in force before the call. The date must
// exist, since value() is taken unchecked.
TimePoint local(int year, int month, int day, int hour, int minute, double second = 0)
{
    return Calendar::date(year, month, day, hour, minute, second).value();
}

// The schedule over a simulated location manager on a virtual clock that starts at a local
// time of the given zone.
struct ScheduleFixture {
    ScheduleFixture(const std::string& timeZone, int year, int month, int day, int hour, int minute,
                    double second = 0)
        : zone(timeZone), loop(local(year, month, day, hour, minute, second))
    {
    }

    // Sets the authorisation the manager reports, then creates the services (the manager's
    // first report arrives on the next turn of the loop).
    void build(LocationAuthorization status = LocationAuthorization::notDetermined)
    {
        if (status != LocationAuthorization::notDetermined)
            sim.locationManager.changeAuthorization(status);
        // The schedule takes a reference to the location service, so that one is created first.
        // The loop is not run here; a test that needs the manager's first report must run it.
        location = std::make_unique<LocationService>(sim.locationManager, settings);
        schedule = std::make_unique<ScheduleService>(*location, loop, calendar);
        // Attached after construction, so the initial position is not recorded. Every later
        // assignment is, even one that repeats the same value.
        positionRecord = schedule->currentSunPosition.changes([this](const SunPosition& p) {
            positions.push_back({secondsBetween(origin, loop.now()), p});
        });
        sunriseRecord = schedule->sunriseTime.changes([this](const std::optional<TimePoint>& t) {
            sunrises.push_back({secondsBetween(origin, loop.now()), t});
        });
    }

    // Equality is exact, including the seconds, so expected offsets must match the virtual clock
    // precisely.
    struct PositionEvent {
        double at; // seconds after the fixture's start
        SunPosition position;
        friend bool operator==(const PositionEvent&, const PositionEvent&) = default;
    };
    struct SunriseEvent {
        double at;
        std::optional<TimePoint> sunrise;
        friend bool operator==(const SunriseEvent&, const SunriseEvent&) = default;
    };

    // Must stay the first member: the loop's start time is computed by local(), which needs this
    // zone already set. It is also destroyed last.
    test::ScopedTimeZone zone;
    VirtualRunLoop loop;
    // Taken while the clock still stands at its start; all recorded offsets count from here.
    TimePoint origin = loop.now();
    SimPlatform sim{loop};
    DefaultsDomain domain{std::make_shared<MemoryDefaultsStorage>()};
    SettingsManager settings{domain};
    Calendar calendar{loop};
    std::unique_ptr<LocationService> location;
    std::unique_ptr<ScheduleService> schedule;
    std::vector<PositionEvent> positions;
    std::vector<SunriseEvent> sunrises;
    // The subscriptions come last so that they end before the vectors their callbacks fill and the
    // services they watch.
    Subscription positionRecord;
    Subscription sunriseRecord;
};

void PrintTo(const ScheduleFixture::PositionEvent& e, std::ostream* os)
{
    *os << e.at << "s ";
    // The overload declared here hides the outer one from ordinary lookup, so this call finds it
    // through SunPosition's namespace.
    PrintTo(e.position, os);
}

TEST(SunPosition, EqualityComparesTheCaseAndTheProgressOfTransitions)
{
    EXPECT_EQ(SunPosition::sunrise(0.5), SunPosition::sunrise(0.5));
    EXPECT_NE(SunPosition::sunrise(0.5), SunPosition::sunrise(0.25));
    EXPECT_NE(SunPosition::sunrise(0.5), SunPosition::sunset(0.5));
    EXPECT_EQ(SunPosition::day(), SunPosition());
    EXPECT_NE(SunPosition::day(), SunPosition::night());
    // A sunset at progress 0 is still a transition and must not compare equal to night.
    EXPECT_NE(SunPosition::sunset(0), SunPosition::night());
}

TEST(ScheduleService, BeforeStartNothingIsKnownAndTheSunIsUp)
{
    // The clock says 23:00, yet the position must remain day, because nothing is evaluated before
    // start().
    ScheduleFixture f("Europe/Berlin", 2026, 3, 2, 23, 0);
    f.build();
    f.loop.runPosted();
    EXPECT_EQ(f.schedule->currentSunPosition.get(), SunPosition::day());
    EXPECT_EQ(f.schedule->sunriseTime.get(), std::nullopt);
    EXPECT_EQ(f.schedule->sunsetTime.get(), std::nullopt);
    EXPECT_EQ(f.loop.pendingTimers(), 0u);
}

struct BoundaryCase {
    int hour;
    int minute;
    int second;
    SunPosition expected;
};

TEST(ScheduleService, ClassifiesTheWindowBoundariesOfTheDefaultTimes)
{
    // Without a location the day runs on 06:30 and 18:30: windows 06:15–06:45 and 18:15–18:45,
    // both ends included.
    const BoundaryCase cases[] = {
        {0, 0, 0, SunPosition::night()},     {6, 14, 59, SunPosition::night()},
        {6, 15, 0, SunPosition::sunrise(0)}, {6, 30, 0, SunPosition::sunrise(0.5)},
        {6, 45, 0, SunPosition::sunrise(1)}, {6, 45, 1, SunPosition::day()},
        {12, 0, 0, SunPosition::day()},      {18, 14, 59, SunPosition::day()},
        {18, 15, 0, SunPosition::sunset(0)}, {18, 30, 0, SunPosition::sunset(0.5)},
        {18, 45, 0, SunPosition::sunset(1)}, {18, 45, 1, SunPosition::night()},
        {23, 59, 59, SunPosition::night()},
    };
    for (const BoundaryCase& c : cases) {
        // Each row starts the clock at the tested time, so the evaluation made by start() is
        // enough and no tick is needed. Progress is the share of the 1800-second window: 06:30 is
        // 900 seconds after 06:15, giving 0.5.
        ScheduleFixture f("Europe/Berlin", 2026, 3, 2, c.hour, c.minute, c.second);
        f.build();
        f.schedule->start();
        EXPECT_EQ(f.schedule->sunriseTime.get(), local(2026, 3, 2, 6, 30));
        EXPECT_EQ(f.schedule->sunsetTime.get(), local(2026, 3, 2, 18, 30));
        EXPECT_EQ(f.schedule->currentSunPosition.get(), c.expected)
            << c.hour << ":" << c.minute << ":" << c.second;
    }
}

TEST(ScheduleService, EvaluatesOnceAMinuteFromStart)
{
    ScheduleFixture f("Europe/Berlin", 2026, 3, 2, 6, 14);
    f.build();
    f.schedule->start();
    // Gives one evaluation at start and ticks at 60, 120 and 180 seconds. At 06:16 the window is
    // 60 seconds old, so progress is 60/1800.
    f.loop.advance(180);
    using E = ScheduleFixture::PositionEvent;
    const std::vector<E> expected{
        {0, SunPosition::night()},
        {60, SunPosition::sunrise(0)},
        {120, SunPosition::sunrise(60.0 / 1800)},
        {180, SunPosition::sunrise(120.0 / 1800)},
    };
    EXPECT_EQ(f.positions, expected);
}

TEST(ScheduleService, RollsTheTimesOverOnceOnTheFirstTickOfANewDay)
{
    for (const bool withFix : {false, true}) {
        SCOPED_TRACE(withFix ? "with a fix" : "default times");
        ScheduleFixture f("Europe/Berlin", 2026, 3, 2, 23, 58, 30);
        f.build();
        if (withFix) {
            // Sets the published value directly, without the manager. The schedule reacts at once,
            // so the sunrise recorded for it is cleared to leave only what start() and the ticks
            // produce.
            f.location->currentLocation = kBerlin;
            f.sunrises.clear();
        }
        f.schedule->start();
        f.loop.advance(180); // ticks at 23:59:30, 00:00:30, 00:01:30

        const TimePoint firstTickOfMarch3 = local(2026, 3, 3, 0, 0, 30);
        // The expected sunrise for an evaluation at `now`: computed for Berlin with that moment's
        // offset, or 06:30 on that local day.
        auto sunriseOn = [&](TimePoint now) {
            return withFix ? SunCalculator::calculate(now, kBerlin.latitude, kBerlin.longitude,
                                                      Calendar::gmtOffsetSeconds(now))
                                 .sunrise
                           : local(2026, 3, Calendar::components(now).day, 6, 30);
        };
        using E = ScheduleFixture::SunriseEvent;
        // Only the start and the tick at 00:00:30 set the times. The ticks at 60 and 180 seconds
        // stay within a day already calculated and add no event.
        const std::vector<E> expected{
            {0, sunriseOn(f.origin)},
            {120, sunriseOn(firstTickOfMarch3)},
        };
        EXPECT_EQ(f.sunrises, expected);
        EXPECT_EQ(Calendar::components(*f.schedule->sunriseTime.get()).day, 3);
        // The calculation is dated with the tick's own time, not with midnight.
        EXPECT_EQ(f.schedule->lastCalculationDate(), firstTickOfMarch3);
        EXPECT_EQ(f.schedule->currentSunPosition.get(), SunPosition::night());
    }
}

TEST(ScheduleService, UsesTheNewDaysTimesAfterMidnight)
{
    ScheduleFixture f("Europe/Berlin", 2026, 3, 2, 23, 59);
    f.build();
    f.schedule->start();
    // Through the night to the minute tick at 06:30 on the 3rd.
    f.loop.advance(6 * 3600 + 31 * 60);
    EXPECT_EQ(f.loop.now(), local(2026, 3, 3, 6, 30));
    // Half progress is possible only if sunrise is now 06:30 on the 3rd. Measured against the
    // 2nd's times, this moment would lie after sunset.
    EXPECT_EQ(f.schedule->currentSunPosition.get(), SunPosition::sunrise(0.5));
}

TEST(ScheduleService, AsksForAFreshFixEvery24HoursWhenAuthorised)
{
    ScheduleFixture f("Europe/Berlin", 2026, 3, 2, 12, 0);
    // Makes each start of updating deliver a fix, so a refresh can be followed through to new
    // times.
    f.sim.locationManager.setAutomaticFix(kBerlin);
    f.build(LocationAuthorization::authorizedAlways);
    f.loop.runPosted(); // the first authorisation report starts updating and brings the fix
    ASSERT_EQ(f.sim.locationManager.startCount(), 1);
    ASSERT_EQ(f.location->currentLocation.get(), kBerlin);
    f.schedule->start();

    // Exactly 24 hours is not more than 24 hours: the tick a minute later asks.
    f.loop.advance(86400);
    EXPECT_EQ(f.sim.locationManager.startCount(), 1);
    // Drops the events of the first day, including the midnight rollover, so that only the refresh
    // is left to count.
    f.sunrises.clear();
    f.loop.advance(60);
    EXPECT_EQ(f.sim.locationManager.startCount(), 2);
    EXPECT_EQ(f.schedule->lastLocationRefresh(), f.origin + Seconds(86460));
    // The fix it brought recomputed the times at once.
    ASSERT_EQ(f.sunrises.size(), 1u);
    EXPECT_EQ(f.sunrises[0].at, 86460);

    // The wait now counts from 86460. The tick at 172860 is exactly 24 hours later and does not
    // ask; the one at 172920 does.
    f.loop.advance(86400);
    EXPECT_EQ(f.sim.locationManager.startCount(), 2);
    f.loop.advance(60);
    EXPECT_EQ(f.sim.locationManager.startCount(), 3);
}

TEST(ScheduleService, WithoutAuthorisationTheRefreshIsSkippedButStillAdvanced)
{
    for (const auto status : {LocationAuthorization::notDetermined, LocationAuthorization::restricted,
                              LocationAuthorization::denied, LocationAuthorization::authorizedWhenInUse}) {
        SCOPED_TRACE(static_cast<int>(status));
        ScheduleFixture f("Europe/Berlin", 2026, 3, 2, 12, 0);
        f.build(status);
        f.loop.runPosted();
        f.schedule->start();
        f.loop.advance(86460);
        EXPECT_EQ(f.sim.locationManager.startCount(), 0);
        // The mark moves although no start was made, so the 24-hour wait begins again instead of a
        // new attempt following at each tick.
        EXPECT_EQ(f.schedule->lastLocationRefresh(), f.origin + Seconds(86460));
    }
}

TEST(ScheduleService, AFixReplacesTheTimesAtOnceAndTheNextTickEvaluatesAgain)
{
    ScheduleFixture f("Europe/Berlin", 2026, 3, 2, 13, 59, 30);
    f.build();
    f.schedule->start();
    // Moves to 14:00:00, halfway between two ticks, so the fix arrives at a moment when the minute
    // timer does nothing.
    f.loop.advance(30);
    f.sim.locationManager.deliverLocations({kBerlin});
    f.loop.runPosted(); // 14:00:00
    const SunTimes expected =
        SunCalculator::calculate(f.loop.now(), kBerlin.latitude, kBerlin.longitude, 3600);
    EXPECT_EQ(f.schedule->sunriseTime.get(), expected.sunrise);
    EXPECT_EQ(f.schedule->sunsetTime.get(), expected.sunset);
    // Makes sure the computed sunrise differs from the default; otherwise the checks above could
    // pass without the fix being used.
    EXPECT_NE(expected.sunrise, local(2026, 3, 2, 6, 30));
    f.loop.advance(30);

    std::vector<double> evaluations;
    for (const auto& e : f.positions)
        evaluations.push_back(e.at);
    // 0 is the start, 30 the fix and 60 the regular tick: the fix adds an evaluation and does not
    // shift the timer.
    EXPECT_EQ(evaluations, (std::vector<double>{0, 30, 60}));
}

TEST(ScheduleService, AFixBeforeStartRecordsTheCalculationDay)
{
    ScheduleFixture f("Europe/Berlin", 2026, 3, 2, 9, 0);
    f.build();
    f.sim.locationManager.deliverLocations({kBerlin});
    f.loop.runPosted();
    // The fix alone causes a calculation and dates it, even though start() was never called.
    EXPECT_EQ(f.schedule->lastCalculationDate(), f.origin);
    EXPECT_EQ(f.schedule->sunriseTime.get(),
              SunCalculator::calculate(f.origin, kBerlin.latitude, kBerlin.longitude, 3600).sunrise);
    EXPECT_EQ(f.schedule->currentSunPosition.get(), SunPosition::day());
    EXPECT_EQ(f.loop.pendingTimers(), 0u); // the minute timer waits for start
}

TEST(ScheduleService, ASunsetPastMidnightEndsThatDaysEveningNotItsMorning)
{
    // At midsummer Reykjavík's sunset (00:03) comes out before its sunrise (02:54) on the same
    // day: it is the sunset that ends the evening, so the afternoon is day and the transition
    // runs around midnight.
    struct Case {
        int hour, minute;
        SunPosition::Phase phase;
    };
    const Case cases[] = {
        {2, 0, SunPosition::Phase::night},   {3, 0, SunPosition::Phase::sunrise},
        {12, 0, SunPosition::Phase::day},    {23, 30, SunPosition::Phase::day},
        {23, 55, SunPosition::Phase::sunset},
    };
    for (const auto& c : cases) {
        ScheduleFixture f("Atlantic/Reykjavik", 2026, 6, 21, c.hour, c.minute);
        f.build();
        f.location->currentLocation = kReykjavik;
        // Guards the setup: sunset must precede sunrise by more than 1800 seconds, so the two
        // 30-minute windows cannot overlap.
        ASSERT_LT(*f.schedule->sunsetTime.get(), *f.schedule->sunriseTime.get() - Seconds(1800));
        // With sunset at 00:03 the evening window opens at 23:48, so 23:30 is day and 23:55 is
        // sunset. 02:00 lies after the morning's end of that window and before the sunrise window
        // opens at 02:39, so it is night.
        EXPECT_EQ(f.schedule->currentSunPosition.get().phase(), c.phase) << c.hour << ":" << c.minute;
    }
}

TEST(ScheduleService, ClassifyWithoutBothTimesIsDay)
{
    const TimePoint t = timePointFromEpoch(1772452800);
    // The moment equals the one time that is given, so judging by that time alone would land in
    // mid-transition. Both must be present for anything but day.
    EXPECT_EQ(ScheduleService::classify(t, std::nullopt, t), SunPosition::day());
    EXPECT_EQ(ScheduleService::classify(t, t, std::nullopt), SunPosition::day());
}

TEST(ScheduleService, AnUnusableLocationGivesTheFallbackTimes)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Location& bad :
         {Location{nan, 13, 0, {}}, Location{52, 200, 0, {}}, Location{-95, 0, 0, {}}}) {
        ScheduleFixture f("Europe/Berlin", 2026, 3, 2, 12, 0);
        f.build();
        f.schedule->start();
        // start() has already set 06:30 and 18:30, so finding 06:00 and 18:00 proves that this
        // call replaced them.
        f.schedule->calculateSunTimes(bad);
        EXPECT_EQ(f.schedule->sunriseTime.get(), local(2026, 3, 2, 6, 0));
        EXPECT_EQ(f.schedule->sunsetTime.get(), local(2026, 3, 2, 18, 0));
    }
}

} // namespace
} // namespace quilo

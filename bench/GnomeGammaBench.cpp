// SPDX-License-Identifier: GPL-3.0-or-later
// The GNOME gamma path against its floor, over the tests' fake of Mutter's display configuration
// (16 CRTCs of 256 gamma entries) on a private bus. GnomeGammaStep/n measures, in each
// iteration and one right after the other (so both see the same load on a shared machine), one
// fade step on the first n CRTCs:
// - floor: a bare QDBus client sends SetCrtcGamma with prepared tables for every CRTC
//   (asyncCall, a QDBusPendingCallWatcher each) and then waits for every reply. `floor_us` is
//   that whole step; `floor_recorded_us` the time until the fake had recorded every table, the
//   point Quilo's step is measured to;
// - quilo: MutterDisplayServer::installTables with the same tables (as the gamma controller
//   hands them over in a fade step) until the fake has recorded every one of them. Quilo does
//   not wait for the replies; they are taken in after the step, untimed.
// The fake answers on this process's main thread, as the code under test runs; the bus daemon
// is a real one. The benchmark's time is Quilo's step; `ratio` is it over `floor_recorded_us`.
#include "FadeBatches.h"
#include "base/VirtualRunLoop.h"
#include "colour/TransferTables.h"
#include "platform/common/GammaRamp.h"
#include "platform/gnome/FakeMutter.h"
#include "platform/gnome/MutterDisplayServer.h"
#include "platform/gnome/MutterNames.h"
#include "platform/linux/DBusTestBus.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QEventLoop>
#include <QList>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace {

using namespace quilo;
using test::FakeMutter;

constexpr std::size_t crtcCount = 16;
constexpr std::size_t gammaSize = 256;
constexpr double giveUpSeconds = 10; // a bound for a broken run, not a timing expectation

std::vector<FakeMutter::Monitor> monitors()
{
    std::vector<FakeMutter::Monitor> list;
    for (std::size_t i = 0; i < crtcCount; ++i) {
        const std::string name = "DP-" + std::to_string(i + 1);
        list.push_back(
            {name, "DisplayPort", std::int64_t(50 + i), int(i) * 1920, 0, 1920, 1080, i == 0, gammaSize});
    }
    return list;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs the event loop until `done` holds; false after giveUpSeconds.
bool spinUntil(const std::function<bool()>& done)
{
    const auto start = std::chrono::steady_clock::now();
    while (!done()) {
        if (secondsSince(start) > giveUpSeconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Sends `call` on `bus` and counts its answer (a reply or an error) into `answers`.
void sendCounted(QDBusConnection& bus, const QDBusMessage& call, QObject* context, std::size_t& answers)
{
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context, [watcher, &answers] {
        watcher->deleteLater();
        ++answers;
    });
}

// One world for the whole run, ended at the end of main.
struct World {
    std::unique_ptr<test::DBusTestBus> bus = std::make_unique<test::DBusTestBus>();
    std::unique_ptr<FakeMutter> mutter;
    QDBusConnection floorBus{QString()};
    QDBusConnection quiloBus{QString()};
    QObject context;
    VirtualRunLoop loop;
    std::unique_ptr<MutterDisplayServer> displays;

    World()
    {
        if (!bus->isRunning())
            return;
        mutter = std::make_unique<FakeMutter>(bus->connect(), monitors());
        floorBus = bus->connect();
        quiloBus = bus->connect();
        displays = std::make_unique<MutterDisplayServer>(quiloBus, loop,
                                                         MutterDisplayServer::Options{.checkInterval = 0});
        spinUntil([this] { return displays->isConnected(); });
    }
    bool ready() const
    {
        return mutter && mutter->isUp() && displays && displays->activeDisplays().size() == crtcCount;
    }
    // Every answer to what Quilo sent so far has been taken in: the fake answers each
    // connection's calls in order, and the answers come back in that order.
    bool drainQuilo()
    {
        std::size_t answers = 0;
        sendCounted(quiloBus,
                    QDBusMessage::createMethodCall(mutter::service, mutter::path, mutter::interface,
                                                   QStringLiteral("GetCrtcGamma"))
                        << mutter->serial() << 0u,
                    &context, answers);
        return spinUntil([&answers] { return answers == 1; });
    }
};

std::unique_ptr<World> g_world;

World& world()
{
    if (!g_world)
        g_world = std::make_unique<World>();
    return *g_world;
}

// The tables of a setting a fade passes through, as Quilo gets them and as the floor sends them.
struct Step {
    ChannelTables tables;
    QList<ushort> red, green, blue;
};

Step step(int kelvin, float dimming)
{
    Step s{makeTransferTables(kelvin, dimming, 1.0f), {}, {}, {}};
    const GammaRamp ramp = makeGammaRamp(s.tables.red, s.tables.green, s.tables.blue, gammaSize);
    s.red = QList<ushort>(ramp.red.begin(), ramp.red.end());
    s.green = QList<ushort>(ramp.green.begin(), ramp.green.end());
    s.blue = QList<ushort>(ramp.blue.begin(), ramp.blue.end());
    return s;
}

// The floor's step: every SetCrtcGamma sent, then every reply awaited. Sets `recorded` to the
// seconds until the fake had all of them and returns the seconds of the whole step; negative
// when the fake did not answer.
double floorStep(World& w, const Step& s, std::size_t n, std::uint32_t serial, double& recorded)
{
    std::size_t answers = 0;
    const std::size_t target = w.mutter->installs().size() + n;
    recorded = 0;
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < n; ++i) {
        QDBusMessage call = QDBusMessage::createMethodCall(mutter::service, mutter::path, mutter::interface,
                                                           QStringLiteral("SetCrtcGamma"));
        call << serial << std::uint32_t(i) << QVariant::fromValue(s.red) << QVariant::fromValue(s.green)
             << QVariant::fromValue(s.blue);
        sendCounted(w.floorBus, call, &w.context, answers);
    }
    const bool done = spinUntil([&] {
        if (recorded == 0 && w.mutter->installs().size() >= target)
            recorded = secondsSince(start);
        return answers == n;
    });
    return done ? secondsSince(start) : -1;
}

// Quilo's step, until the fake has every table; its replies are then taken in, untimed.
// Negative when the fake did not get them all.
double quiloStep(World& w, std::span<const DisplayServer::DisplayTables> batch)
{
    const std::size_t target = w.mutter->installs().size() + batch.size();
    const auto start = std::chrono::steady_clock::now();
    for (int result : w.displays->installTables(batch))
        benchmark::DoNotOptimize(result);
    const bool done = spinUntil([&] { return w.mutter->installs().size() >= target; });
    const double seconds = secondsSince(start);
    if (!done || !w.drainQuilo() || w.mutter->installs().size() != target)
        return -1;
    return seconds;
}

// One step of each, before the timing: the floor must send the very ramps Quilo sends.
bool bothSendTheSame(World& w, const Step& s, std::span<const DisplayServer::DisplayTables> batch,
                     std::uint32_t serial)
{
    const std::size_t n = batch.size();
    w.mutter->forgetInstalls();
    double recorded = 0;
    if (floorStep(w, s, n, serial, recorded) < 0 || quiloStep(w, batch) < 0)
        return false;
    const auto& installs = w.mutter->installs();
    for (std::size_t i = 0; i < n; ++i) {
        if (installs[i].crtc != installs[n + i].crtc || installs[i].ramp != installs[n + i].ramp)
            return false;
    }
    w.mutter->forgetInstalls();
    return true;
}

void GnomeGammaStep(benchmark::State& state)
{
    World& w = world();
    if (!w.ready()) {
        const std::string why = w.bus->isRunning() ? "the fake Mutter or Quilo's client did not start"
                                                   : "no private bus: " + w.bus->error().toStdString();
        state.SkipWithError(why.c_str());
        return;
    }
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::array<Step, 2> steps{step(4500, 0.3f), step(4400, 0.32f)};
    const auto batches = bench::fadeBatches(steps, w.displays->activeDisplays(), n);
    const std::uint32_t serial = w.mutter->serial();
    if (!bothSendTheSame(w, steps[0], batches[0], serial)) {
        state.SkipWithError("the bare client and Quilo did not put the same tables on the CRTCs");
        return;
    }
    double floorSeconds = 0, floorRecordedSeconds = 0, quiloSeconds = 0;
    std::size_t k = 0;
    for (auto _ : state) {
        k ^= 1; // a different table each time, as in a fade
        double recorded = 0;
        const double floor = floorStep(w, steps[k], n, serial, recorded);
        const double quilo = floor < 0 ? -1 : quiloStep(w, batches[k]);
        if (quilo < 0) {
            state.SkipWithError("the fake did not receive or answer every call");
            return;
        }
        state.SetIterationTime(quilo);
        floorSeconds += floor;
        floorRecordedSeconds += recorded;
        quiloSeconds += quilo;
        if (w.mutter->installs().size() >= 512)
            w.mutter->forgetInstalls(); // the fake records every call; a long run stays small
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["floor_us"] = floorSeconds * 1e6 / iterations;
    state.counters["floor_recorded_us"] = floorRecordedSeconds * 1e6 / iterations;
    state.counters["quilo_us"] = quiloSeconds * 1e6 / iterations;
    state.counters["ratio"] = quiloSeconds / floorRecordedSeconds;
}

} // namespace

BENCHMARK(GnomeGammaStep)->Arg(1)->Arg(4)->Arg(16)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The world ends before the process does, so that the bus daemon it started is ended by its PID.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_world.reset();
    return 0;
}

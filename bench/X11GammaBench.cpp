// SPDX-License-Identifier: GPL-3.0-or-later
// The X11 gamma path against its floor, on a private Xorg with the dummy driver and 4 outputs (as many as its
// virtual screen holds side by side):
// - X11RebuildAndInstall/n: per display, the gamma controller's tables rebuilt
//   (makeTransferTables) and installed through X11DisplayServer (resampling, XRRSetCrtcGamma,
//   the round trip that collects a failure), for n displays in turn;
// - X11SetGammaFloor/n: bare XRRSetCrtcGamma + XSync of prepared ramps on the same n CRTCs;
// - X11BatchInstall/n: the gamma controller's path for a change of dimming, temperature or
//   saturation: n displays' tables rebuilt, then one installTables batch (every install sent,
//   then one round trip);
// - X11SetGammaPipelinedFloor/n: its floor, all n bare XRRSetCrtcGamma requests, then one XSync;
// - X11FadeOn4Outputs: one whole 15-step saturation fade on 4 displays (the per-step time must
//   stay far inside the fade's 20 ms timer).
#include "base/VirtualRunLoop.h"
#include "colour/TransferTables.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11DisplayServer.h"
#include "platform/x11/XorgFixture.h"

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

using namespace quilo;

// One server for the whole run, stopped (by its PID) when the process exits.
struct BenchServer {
    test::XorgServer xorg{4};
    VirtualRunLoop loop;
    std::unique_ptr<X11Connection> connection;
    std::filesystem::path runtime;
    std::unique_ptr<X11DisplayServer> displays;

    BenchServer()
    {
        if (!xorg.isRunning())
            return;
        connection = std::make_unique<X11Connection>(loop, xorg.displayName());
        runtime = xorg.directory() / "runtime";
        std::filesystem::create_directories(runtime);
        displays = std::make_unique<X11DisplayServer>(*connection, loop,
                                                      X11DisplayServer::Options{runtime, {}, false});
    }
    ~BenchServer()
    {
        displays.reset();
        connection.reset();
    }
    bool ready() const { return displays && displays->activeDisplays().size() >= 4; }
};

BenchServer& server()
{
    static BenchServer instance;
    return instance;
}

bool skipUnlessReady(benchmark::State& state)
{
    if (server().ready())
        return false;
    const std::string why =
        server().xorg.skipReason().empty() ? server().xorg.failure() : server().xorg.skipReason();
    state.SkipWithError(("no private Xorg with 4 dummy outputs: " + why).c_str());
    return true;
}

void X11RebuildAndInstall(benchmark::State& state)
{
    if (skipUnlessReady(state))
        return;
    auto& s = server();
    const auto ids = s.displays->activeDisplays();
    const auto n = static_cast<std::size_t>(state.range(0));
    int kelvin = 3400;
    for (auto _ : state) {
        for (std::size_t i = 0; i < n; ++i) {
            // A different table each time, as in a fade, so nothing can be skipped as unchanged.
            kelvin = kelvin >= 6500 ? 3400 : kelvin + 10;
            const ChannelTables t = makeTransferTables(kelvin, 0.3f, 1.0f);
            benchmark::DoNotOptimize(s.displays->setTransferTables(ids[i], t.red, t.green, t.blue));
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
    state.counters["per_display"] = benchmark::Counter(
        static_cast<double>(state.iterations() * n),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::OneK::kIs1000);
    s.displays->restoreCalibration();
}

void X11BatchInstall(benchmark::State& state)
{
    if (skipUnlessReady(state))
        return;
    auto& s = server();
    const auto ids = s.displays->activeDisplays();
    const auto n = static_cast<std::size_t>(state.range(0));
    int kelvin = 3400;
    std::vector<ChannelTables> tables(n);
    std::vector<DisplayServer::DisplayTables> batch(n);
    for (auto _ : state) {
        kelvin = kelvin >= 6500 ? 3400 : kelvin + 10;
        for (std::size_t i = 0; i < n; ++i) {
            tables[i] = makeTransferTables(kelvin, 0.3f, 1.0f);
            batch[i] = {ids[i], tables[i].red, tables[i].green, tables[i].blue};
        }
        benchmark::DoNotOptimize(s.displays->installTables(batch));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
    s.displays->restoreCalibration();
}

// Bare XRRSetCrtcGamma of prepared ramps on the first n CRTCs: with a round trip after each
// (`pipelined` false) or one after all of them.
void setGammaFloor(benchmark::State& state, bool pipelined)
{
    if (skipUnlessReady(state))
        return;
    auto& s = server();
    Display* display = s.connection->display();
    XRRScreenResources* res = XRRGetScreenResourcesCurrent(display, s.connection->rootWindow());
    std::vector<RRCrtc> crtcs;
    for (auto id : s.displays->activeDisplays()) {
        XRROutputInfo* info = XRRGetOutputInfo(display, res, id);
        crtcs.push_back(info->crtc);
        XRRFreeOutputInfo(info);
    }
    XRRFreeScreenResources(res);
    const auto n = static_cast<std::size_t>(state.range(0));
    std::vector<XRRCrtcGamma*> ramps;
    for (std::size_t i = 0; i < n; ++i) {
        XRRCrtcGamma* g = XRRAllocGamma(XRRGetCrtcGammaSize(display, crtcs[i]));
        for (int k = 0; k < g->size; ++k)
            g->red[k] = g->green[k] = g->blue[k] = static_cast<unsigned short>(k * 200);
        ramps.push_back(g);
    }
    for (auto _ : state) {
        for (std::size_t i = 0; i < n; ++i) {
            XRRSetCrtcGamma(display, crtcs[i], ramps[i]);
            if (!pipelined)
                XSync(display, False);
        }
        if (pipelined)
            XSync(display, False);
    }
    for (auto* g : ramps)
        XRRFreeGamma(g);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
    state.counters["per_display"] = benchmark::Counter(
        static_cast<double>(state.iterations() * n),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::OneK::kIs1000);
    s.displays->restoreCalibration();
}

void X11SetGammaFloor(benchmark::State& state)
{
    setGammaFloor(state, false);
}
void X11SetGammaPipelinedFloor(benchmark::State& state)
{
    setGammaFloor(state, true);
}

void X11FadeOn4Outputs(benchmark::State& state)
{
    if (skipUnlessReady(state))
        return;
    auto& s = server();
    const auto ids = s.displays->activeDisplays();
    for (auto _ : state) {
        for (int step = 1; step <= 15; ++step) {
            const float saturation = 1.0f - float(step) / 15.0f;
            for (std::size_t i = 0; i < 4; ++i) {
                const ChannelTables t = makeTransferTables(5000, 0.2f, saturation);
                benchmark::DoNotOptimize(s.displays->setTransferTables(ids[i], t.red, t.green, t.blue));
            }
        }
    }
    state.counters["per_step"] = benchmark::Counter(static_cast<double>(state.iterations() * 15),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                                                    benchmark::Counter::OneK::kIs1000);
    s.displays->restoreCalibration();
}

} // namespace

// Wall-clock time: most of an install is the round trip, spent waiting for the server.
BENCHMARK(X11RebuildAndInstall)->Arg(1)->Arg(2)->Arg(4)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(X11SetGammaFloor)->Arg(1)->Arg(2)->Arg(4)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(X11BatchInstall)->Arg(1)->Arg(2)->Arg(4)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(X11SetGammaPipelinedFloor)->Arg(1)->Arg(2)->Arg(4)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(X11FadeOn4Outputs)->UseRealTime()->Unit(benchmark::kMillisecond);

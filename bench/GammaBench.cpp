// SPDX-License-Identifier: GPL-3.0-or-later
// The gamma path runs every 0.02 s during the warmth and grayscale fades: building one
// display's tables must stay far below that step.

#include "base/VirtualRunLoop.h"
#include "colour/GammaController.h"
#include "colour/TransferTables.h"
#include "dimming/DisplayService.h"
#include "platform/sim/SimPlatform.h"

#include <benchmark/benchmark.h>

namespace quilo {
namespace {

void BM_MakeTransferTables(benchmark::State& state)
{
    float dimming = 0.0f;
    for (auto _ : state) {
        ChannelTables tables = makeTransferTables(3400, dimming, 0.5f);
        benchmark::DoNotOptimize(tables.red.data());
        benchmark::ClobberMemory();
        dimming = dimming < 0.5f ? dimming + 0.01f : 0.0f;
    }
}
BENCHMARK(BM_MakeTransferTables);

// One setDimming over four simulated displays: four table builds and four installs. The
// simulation copies and records every install, so this is an upper bound for the controller.
void BM_SetDimmingFourDisplays(benchmark::State& state)
{
    VirtualRunLoop loop;
    SimPlatform sim{loop};
    std::vector<SimDisplay> displays;
    for (DisplayId id = 1; id <= 4; ++id)
        displays.push_back(SimDisplay{id, Rect{1920.0 * (id - 1), 0, 1920, 1080}, id == 1, id == 1,
                                      DisplayMode{1920, 1080}});
    sim.displayServer.setDisplays(displays);
    loop.runPosted();
    DisplayService displayService{sim.displayServer};
    GammaController gamma{displayService, sim.displayServer};
    gamma.start();
    gamma.setTemperature(3400);

    float dimming = 0.0f;
    for (auto _ : state) {
        gamma.setDimming(dimming);
        sim.displayServer.clearRecords(); // keep the record from growing without bound
        dimming = dimming < 0.5f ? dimming + 0.01f : 0.0f;
    }
    state.counters["perDisplay"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 4,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SetDimmingFourDisplays)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace quilo

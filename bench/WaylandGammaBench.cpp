// SPDX-License-Identifier: GPL-3.0-or-later
// The wlroots gamma path against its floor, on the tests' compositor with 16 outputs of 256
// gamma entries. WaylandGammaStep/n measures, in each iteration and one right after the other
// (so both see the same load on a shared machine), one fade step on the first n outputs:
// - floor: a bare wlr-gamma-control client writes each output's prepared ramp into a memfd
//   (one pwrite, which leaves the offset at 0, where some compositors start reading), sends
//   set_gamma for every output and then makes one round trip;
// - quilo: WlrGammaDisplayServer::installTables with the same tables (as the gamma controller
//   hands them over in a fade step), then one round trip on its connection.
// After the round trip the compositor has handled every set_gamma. A gamma control holds its
// output alone, so each client has a compositor of its own. The benchmark's time is Quilo's
// step; the counters are both steps in microseconds and their ratio. (libwayland says once that
// it cannot lock wayland-0: the second compositor's socket is the next one.)
#include "FadeBatches.h"
#include "base/VirtualRunLoop.h"
#include "colour/TransferTables.h"
#include "platform/common/GammaRamp.h"
#include "platform/wayland/WaylandConnection.h"
#include "platform/wayland/WaylandOutputs.h"
#include "platform/wayland/WlrGammaDisplayServer.h"
#include "support/TestEnvironment.h"
#include "support/wayland/TestCompositor.h"

#include <benchmark/benchmark.h>

#include <wayland-client.h>
#include <wlr-gamma-control-unstable-v1-client-protocol.h>

#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace {

using namespace quilo;
using test::TestCompositor;

constexpr std::size_t outputCount = 16;
constexpr std::uint32_t gammaSize = 256;

std::unique_ptr<TestCompositor> compositorWithOutputs()
{
    auto compositor = std::make_unique<TestCompositor>();
    for (std::size_t i = 0; i < outputCount; ++i)
        compositor->addOutput({"DP-" + std::to_string(i + 1), int(i) * 1920, 0, 1920, 1080, gammaSize});
    return compositor;
}

// The least a client does to put one table on each output: no listing of names or geometry,
// no checks, the ramp already in the protocol's layout.
class BareGammaClient {
public:
    explicit BareGammaClient(const std::string& socket)
    {
        m_display = wl_display_connect(socket.c_str());
        if (!m_display)
            return;
        m_registry = wl_display_get_registry(m_display);
        wl_registry_add_listener(m_registry, &registryListener, this);
        wl_display_roundtrip(m_display);
        if (!m_manager)
            return;
        for (wl_output* output : m_outputs) {
            auto* control = zwlr_gamma_control_manager_v1_get_gamma_control(m_manager, output);
            zwlr_gamma_control_v1_add_listener(control, &controlListener, this);
            m_controls.push_back(control);
        }
        wl_display_roundtrip(m_display); // the gamma sizes
    }
    ~BareGammaClient()
    {
        if (!m_display)
            return;
        for (auto* control : m_controls)
            zwlr_gamma_control_v1_destroy(control);
        if (m_manager)
            zwlr_gamma_control_manager_v1_destroy(m_manager);
        for (auto* output : m_outputs)
            wl_output_destroy(output);
        wl_registry_destroy(m_registry);
        wl_display_roundtrip(m_display);
        wl_display_disconnect(m_display);
    }
    BareGammaClient(const BareGammaClient&) = delete;
    BareGammaClient& operator=(const BareGammaClient&) = delete;

    bool ready() const
    {
        return m_controls.size() >= outputCount && m_sizes == m_controls.size() && !m_failed;
    }

    // One file per output with its ramp (red, green, blue), every set_gamma sent, one round trip.
    bool write(std::size_t n, const std::vector<std::uint16_t>& protocolRamp)
    {
        const std::size_t bytes = protocolRamp.size() * sizeof(std::uint16_t);
        for (std::size_t i = 0; i < n; ++i) {
            const int fd = ::memfd_create("floor-gamma", MFD_CLOEXEC);
            if (fd < 0 || ::pwrite(fd, protocolRamp.data(), bytes, 0) != ssize_t(bytes))
                return false;
            zwlr_gamma_control_v1_set_gamma(m_controls[i], fd);
            ::close(fd);
        }
        return wl_display_roundtrip(m_display) >= 0;
    }

private:
    static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t)
    {
        auto* self = static_cast<BareGammaClient*>(data);
        if (std::strcmp(interface, wl_output_interface.name) == 0)
            self->m_outputs.push_back(
                static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 1)));
        else if (std::strcmp(interface, zwlr_gamma_control_manager_v1_interface.name) == 0)
            self->m_manager = static_cast<zwlr_gamma_control_manager_v1*>(
                wl_registry_bind(registry, name, &zwlr_gamma_control_manager_v1_interface, 1));
    }
    static void globalRemove(void*, wl_registry*, std::uint32_t) {}
    static void size(void* data, zwlr_gamma_control_v1*, std::uint32_t)
    {
        ++static_cast<BareGammaClient*>(data)->m_sizes;
    }
    static void failed(void* data, zwlr_gamma_control_v1*)
    {
        static_cast<BareGammaClient*>(data)->m_failed = true;
    }

    static constexpr wl_registry_listener registryListener{global, globalRemove};
    static constexpr zwlr_gamma_control_v1_listener controlListener{size, failed};

    wl_display* m_display = nullptr;
    wl_registry* m_registry = nullptr;
    zwlr_gamma_control_manager_v1* m_manager = nullptr;
    std::vector<wl_output*> m_outputs;
    std::vector<zwlr_gamma_control_v1*> m_controls;
    std::size_t m_sizes = 0;
    bool m_failed = false;
};

// One world for the whole run: the compositors run on threads of their own and stop with it.
struct World {
    test::PrivateHome home; // XDG_RUNTIME_DIR, where the compositors' sockets go
    std::unique_ptr<TestCompositor> floorCompositor = compositorWithOutputs();
    std::unique_ptr<TestCompositor> quiloCompositor = compositorWithOutputs();
    std::unique_ptr<BareGammaClient> floor;
    VirtualRunLoop loop;
    std::unique_ptr<WaylandConnection> connection;
    std::unique_ptr<WaylandOutputs> outputs;
    std::unique_ptr<WlrGammaDisplayServer> displays;

    World()
    {
        if (!floorCompositor->isRunning() || !quiloCompositor->isRunning())
            return;
        floor = std::make_unique<BareGammaClient>(floorCompositor->socketName());
        connection = std::make_unique<WaylandConnection>(loop, quiloCompositor->socketName());
        if (!connection->isUsable())
            return;
        outputs = std::make_unique<WaylandOutputs>(*connection, loop);
        displays = std::make_unique<WlrGammaDisplayServer>(*connection, *outputs, loop);
    }
    ~World()
    {
        displays.reset();
        outputs.reset();
        connection.reset();
        floor.reset();
    }
    bool ready() const
    {
        return floor && floor->ready() && displays && displays->activeDisplays().size() == outputCount;
    }
};

World& world()
{
    static World instance;
    return instance;
}

// The tables of two settings a fade passes through, as Quilo gets them and as the floor writes
// them (resampled to the outputs' size, channels one after the other).
struct Step {
    ChannelTables tables;
    std::vector<std::uint16_t> protocolRamp;
};

Step step(int kelvin, float dimming)
{
    Step s{makeTransferTables(kelvin, dimming, 1.0f), {}};
    const GammaRamp ramp = makeGammaRamp(s.tables.red, s.tables.green, s.tables.blue, gammaSize);
    for (const auto* channel : {&ramp.red, &ramp.green, &ramp.blue})
        s.protocolRamp.insert(s.protocolRamp.end(), channel->begin(), channel->end());
    return s;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Both compositors received n tables per step since the last check, and then forget them.
bool everyTableArrived(World& w, std::size_t expected)
{
    const bool arrived =
        w.floorCompositor->tableCount() == expected && w.quiloCompositor->tableCount() == expected;
    w.floorCompositor->forgetTables();
    w.quiloCompositor->forgetTables();
    return arrived;
}

// One step of each, before the timing: the floor must write the very tables Quilo writes.
bool bothWriteTheSame(World& w, const Step& s, std::span<const DisplayServer::DisplayTables> batch)
{
    everyTableArrived(w, 0); // nothing left from an earlier benchmark
    if (!w.floor->write(batch.size(), s.protocolRamp))
        return false;
    (void)w.displays->installTables(batch);
    w.connection->roundtrip();
    const auto floorTables = w.floorCompositor->tables();
    const auto quiloTables = w.quiloCompositor->tables();
    everyTableArrived(w, 0);
    if (floorTables.size() != batch.size() || quiloTables.size() != batch.size())
        return false;
    for (std::size_t i = 0; i < batch.size(); ++i) {
        const auto &a = floorTables[i], &b = quiloTables[i];
        if (a.output != b.output || a.red != b.red || a.green != b.green || a.blue != b.blue)
            return false;
    }
    return true;
}

void WaylandGammaStep(benchmark::State& state)
{
    World& w = world();
    if (!w.ready()) {
        state.SkipWithError("the test compositors or their clients did not start");
        return;
    }
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::array<Step, 2> steps{step(4500, 0.3f), step(4400, 0.32f)};
    const auto batches = bench::fadeBatches(steps, w.displays->activeDisplays(), n);
    if (!bothWriteTheSame(w, steps[0], batches[0])) {
        state.SkipWithError("the bare client and Quilo did not put the same tables on the outputs");
        return;
    }
    double floorSeconds = 0, quiloSeconds = 0;
    std::size_t sinceCheck = 0, k = 0;
    for (auto _ : state) {
        k ^= 1; // a different table each time, as in a fade
        auto start = std::chrono::steady_clock::now();
        if (!w.floor->write(n, steps[k].protocolRamp)) {
            state.SkipWithError("the bare client's connection failed");
            return;
        }
        const double floorStep = secondsSince(start);
        start = std::chrono::steady_clock::now();
        for (int result : w.displays->installTables(batches[k]))
            benchmark::DoNotOptimize(result);
        w.connection->roundtrip();
        const double quiloStep = secondsSince(start);
        state.SetIterationTime(quiloStep);
        floorSeconds += floorStep;
        quiloSeconds += quiloStep;
        if (++sinceCheck == 256) {
            if (!everyTableArrived(w, sinceCheck * n)) {
                state.SkipWithError("a compositor did not receive every table");
                return;
            }
            sinceCheck = 0;
        }
    }
    if (!everyTableArrived(w, sinceCheck * n)) {
        state.SkipWithError("a compositor did not receive every table");
        return;
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["floor_us"] = floorSeconds * 1e6 / iterations;
    state.counters["quilo_us"] = quiloSeconds * 1e6 / iterations;
    state.counters["ratio"] = quiloSeconds / floorSeconds;
}

} // namespace

BENCHMARK(WaylandGammaStep)->Arg(1)->Arg(4)->Arg(16)->UseManualTime()->Unit(benchmark::kMicrosecond);

// SPDX-License-Identifier: GPL-3.0-or-later
// The control interface under a flood: the real quilo on a private Xorg (dummy driver, two
// outputs) and a private session bus. Each iteration one client queues `range(0)` brightness
// writes without waiting for their replies, and another client's Get is timed from the moment
// the flood has been sent until its answer arrives. The goal: that Get answered within 100 ms
// while 100 000 writes are queued.
#include "e2e/QuiloProcess.h"
#include "platform/linux/DBusTestBus.h"
#include "platform/x11/XorgFixture.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

namespace {

using namespace quilo;

const QString service = QStringLiteral("app.quilo.Quilo");
const QString path = QStringLiteral("/app/quilo/Quilo");
const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");

QDBusMessage propertyCall(const char* member)
{
    auto call = QDBusMessage::createMethodCall(service, path, properties, QString::fromLatin1(member));
    call << QStringLiteral("app.quilo.Quilo1");
    return call;
}

// One world for the whole run; everything it started is ended by PID when the process exits.
struct World {
    test::TempDir home;
    test::XorgServer xorg{2};
    std::unique_ptr<test::DBusTestBus> bus;
    std::unique_ptr<test::QuiloProcess> quilo;
    QDBusConnection flooder{QString()};
    QDBusConnection asker{QString()};

    World()
    {
        if (!xorg.isRunning())
            return;
        bus = std::make_unique<test::DBusTestBus>();
        if (!bus->isRunning())
            return;
        for (const char* sub : {"config/quilo", "runtime"})
            std::filesystem::create_directories(home.path() / sub);
        std::filesystem::permissions(home.path() / "runtime", std::filesystem::perms::owner_all);
        std::map<std::string, std::string> env{
            {"DISPLAY", xorg.displayName()},
            {"DBUS_SESSION_BUS_ADDRESS", bus->address().toStdString()},
            {"HOME", home.path().string()},
            {"XDG_CONFIG_HOME", (home.path() / "config").string()},
            {"XDG_RUNTIME_DIR", (home.path() / "runtime").string()},
            {"PATH", std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"},
        };
        quilo = std::make_unique<test::QuiloProcess>(QUILO_EXECUTABLE, env, home.path(), "quilo");
        flooder = bus->connect();
        asker = bus->connect();
        for (int i = 0; i < 500 && !asker.interface()->isServiceRegistered(service).value(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    bool ready()
    {
        return quilo && quilo->isRunning() && asker.interface()->isServiceRegistered(service).value();
    }
};

World& world()
{
    static World* instance = new World; // ended with the process: its members stop by PID
    return *instance;
}

void GetDuringFlood(benchmark::State& state)
{
    World& w = world();
    if (!w.ready()) {
        state.SkipWithError("no private Xorg, bus or quilo here");
        return;
    }
    const int writes = int(state.range(0));
    for (auto _ : state) {
        for (int i = 0; i < writes; ++i) {
            auto call = propertyCall("Set");
            call << QStringLiteral("Brightness") << QVariant::fromValue(QDBusVariant(0.3 + 0.4 * (i % 2)));
            w.flooder.send(call);
        }
        auto get = propertyCall("Get");
        get << QStringLiteral("WarmthLevel");
        const auto start = std::chrono::steady_clock::now();
        const QDBusMessage reply = w.asker.call(get, QDBus::Block, 120000);
        const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (reply.type() != QDBusMessage::ReplyMessage)
            state.SkipWithError("the Get went unanswered");
        state.SetIterationTime(seconds);
        // Let the flood drain before the next round.
        w.flooder.call(propertyCall("GetAll"), QDBus::Block, 120000);
    }
}
BENCHMARK(GetDuringFlood)
    ->Arg(1000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete &world();
    return 0;
}

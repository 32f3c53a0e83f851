// SPDX-License-Identifier: GPL-3.0-or-later
#include "E2eFixture.h"

#include "Scenario.h"
#include "platform/x11/RampProbe.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSettings>

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <sys/wait.h>

namespace fs = std::filesystem;

namespace quilo::test {

namespace {

const QString controlService = QStringLiteral("app.quilo.Quilo");
const QString controlPath = QStringLiteral("/app/quilo/Quilo");
const QString controlInterface = QStringLiteral("app.quilo.Quilo1");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

std::string describe(const QDBusMessage& reply)
{
    return (reply.errorName() + QStringLiteral(": ") + reply.errorMessage()).toStdString();
}

} // namespace

void E2eFixture::SetUp()
{
    m_home = std::make_unique<TempDir>();
    for (const char* sub : {"config/quilo", "data", "cache", "runtime", "logs"})
        fs::create_directories(m_home->path() / sub);
    fs::permissions(m_home->path() / "runtime", fs::perms::owner_all);

    startDisplayServer();
    if (IsSkipped() || HasFatalFailure())
        return;
    m_bus = std::make_unique<DBusTestBus>();
    if (!m_bus->isRunning())
        GTEST_SKIP() << "no private session bus: " << m_bus->error().toStdString();
    m_client = m_bus->connect();
    ASSERT_TRUE(m_client.isConnected());
}

void E2eFixture::startDisplayServer()
{
    m_xorg = std::make_unique<XorgServer>(int(testOutputs.size()));
    if (!m_xorg->skipReason().empty())
        GTEST_SKIP() << m_xorg->skipReason();
    ASSERT_TRUE(m_xorg->isRunning()) << m_xorg->failure();
    if (const auto missing = OpenboxProcess::missingReason(); !missing.empty())
        GTEST_SKIP() << missing;
    m_openbox = std::make_unique<OpenboxProcess>(displayName());
    ASSERT_TRUE(m_openbox->isRunning()) << m_openbox->failure();
}

std::map<std::string, std::string> E2eFixture::displayEnvironment() const
{
    return {{"DISPLAY", displayName()}, {"XDG_SESSION_TYPE", "x11"}};
}

void E2eFixture::stopDisplayServer()
{
    m_openbox.reset();
    m_xorg.reset();
}

void E2eFixture::TearDown()
{
    // Quilo first, while the server it restores the screens on is still there.
    for (auto& process : m_processes)
        process->stop();
    m_processes.clear();
    m_trayHost.reset();
    m_bus.reset(); // closes the client connection too
    stopDisplayServer();
    m_home.reset();
}

fs::path E2eFixture::runtimeDirectory() const
{
    return m_home->path() / "runtime";
}

std::vector<GammaRamp> expectedOnOutputs(double brightness, double warmth,
                                         const std::vector<GammaRamp>& before)
{
    std::vector<GammaRamp> expected;
    for (const auto& ramp : before)
        expected.push_back(expectedRamp(kelvinFor(warmth), dimmingFor(brightness), 1.0f, ramp.size()));
    return expected;
}

bool exitedWith(const std::optional<int>& status, int code)
{
    return status && *status != -1 && WIFEXITED(*status) && WEXITSTATUS(*status) == code;
}

fs::path E2eFixture::settingsPath() const
{
    return m_home->path() / "config" / "quilo" / "quilo.conf";
}

void E2eFixture::writeSettings(const std::vector<std::string>& lines) const
{
    std::ofstream file(settingsPath());
    file << "[General]\n";
    for (const auto& line : lines)
        file << line << "\n";
}

QVariant E2eFixture::settingOnDisk(const QString& key) const
{
    QSettings settings(QString::fromStdString(settingsPath().string()), QSettings::IniFormat);
    return settings.value(key);
}

std::map<std::string, std::string> E2eFixture::environment() const
{
    const fs::path home = m_home->path();
    std::map<std::string, std::string> env{
        {"DBUS_SESSION_BUS_ADDRESS", m_bus->address().toStdString()},
        {"HOME", home.string()},
        {"XDG_CONFIG_HOME", (home / "config").string()},
        {"XDG_DATA_HOME", (home / "data").string()},
        {"XDG_CACHE_HOME", (home / "cache").string()},
        {"XDG_RUNTIME_DIR", (home / "runtime").string()},
        {"LANG", "C.UTF-8"},
    };
    env.merge(displayEnvironment());
    // What a run under the sanitizers or with a custom PATH needs; nothing of the runner's
    // desktop session (no WAYLAND_DISPLAY, SESSION_MANAGER, XDG_CURRENT_DESKTOP, QT_*).
    for (const char* name : {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name))
            env[name] = value;
    }
    return env;
}

QuiloProcess& E2eFixture::startQuilo(const std::string& name)
{
    return startQuilo(environment(), name);
}

QuiloProcess& E2eFixture::startQuilo(const std::map<std::string, std::string>& environment,
                                     const std::string& name, const std::string& executable)
{
    m_processes.push_back(
        std::make_unique<QuiloProcess>(executable, environment, m_home->path() / "logs", name));
    return *m_processes.back();
}

E2eFixture::CommandRun E2eFixture::runQuilo(const std::vector<std::string>& arguments,
                                            const std::map<std::string, std::string>& environment)
{
    static int runs = 0;
    QuiloProcess process(QUILO_EXECUTABLE, environment, m_home->path() / "logs",
                         "command-" + std::to_string(++runs), arguments);
    // The bus is served while waiting: the command talks to quilo, which may talk to the
    // test's own services meanwhile.
    waitUntil([&] { return !process.isRunning(); }, 30);
    CommandRun run;
    if (const auto status = process.status(); status && WIFEXITED(*status))
        run.exitCode = WEXITSTATUS(*status);
    run.out = process.standardOutput();
    run.err = process.standardError();
    return run;
}

FakeStatusNotifierWatcher& E2eFixture::startTrayHost()
{
    m_trayHost = std::make_unique<FakeStatusNotifierWatcher>(m_bus->connect());
    return *m_trayHost;
}

bool E2eFixture::waitUntil(const std::function<bool()>& condition, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (true) {
        QCoreApplication::processEvents();
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

::testing::AssertionResult E2eFixture::waitForControlInterface(QuiloProcess& quilo)
{
    auto* bus = m_client.interface();
    const bool registered =
        waitUntil([&] { return !quilo.isRunning() || bus->isServiceRegistered(controlService).value(); });
    if (registered && quilo.isRunning())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "quilo never claimed " << controlService.toStdString() << " ("
                                         << quilo.describeStatus() << "); its standard error:\n"
                                         << quilo.standardError();
}

std::vector<GammaRamp> E2eFixture::currentRamps() const
{
    RampProbe probe(displayName());
    std::vector<GammaRamp> ramps;
    for (const auto& output : testOutputs)
        ramps.push_back(probe.isOpen() ? probe.ramp(probe.crtcOf(output)) : GammaRamp{});
    return ramps;
}

void E2eFixture::setRamps(const std::vector<GammaRamp>& ramps) const
{
    RampProbe probe(displayName());
    for (std::size_t i = 0; i < testOutputs.size() && i < ramps.size(); ++i)
        probe.setRamp(probe.crtcOf(testOutputs[i]), ramps[i]);
}

::testing::AssertionResult E2eFixture::waitForRamps(const std::vector<GammaRamp>& expected, int tolerance,
                                                    QuiloProcess& quilo)
{
    std::string mismatch;
    const bool matched = waitUntil([&] {
        mismatch.clear();
        const auto ramps = currentRamps();
        for (std::size_t i = 0; i < testOutputs.size(); ++i) {
            if (auto result = rampsMatch(ramps[i], expected[i], tolerance); !result) {
                mismatch = testOutputs[i] + ": " + result.message();
                return !quilo.isRunning() && quilo.status().has_value();
            }
        }
        return true;
    });
    if (matched && mismatch.empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "the ramps never became the expected ones; last seen on " << mismatch << " (quilo "
           << quilo.describeStatus() << "); its standard error:\n"
           << quilo.standardError();
}

QVariant E2eFixture::controlProperty(const QString& name)
{
    auto call = QDBusMessage::createMethodCall(controlService, controlPath, propertiesInterface,
                                               QStringLiteral("Get"));
    call << controlInterface << name;
    const QDBusMessage reply = m_client.call(call, QDBus::Block, 10000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        ADD_FAILURE() << "Get " << name.toStdString() << ": " << describe(reply);
        return {};
    }
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

QString E2eFixture::setControlProperty(const QString& name, const QVariant& value)
{
    auto call = QDBusMessage::createMethodCall(controlService, controlPath, propertiesInterface,
                                               QStringLiteral("Set"));
    call << controlInterface << name << QVariant::fromValue(QDBusVariant(value));
    const QDBusMessage reply = m_client.call(call, QDBus::Block, 10000);
    return reply.type() == QDBusMessage::ReplyMessage ? QString() : QString::fromStdString(describe(reply));
}

QString E2eFixture::callControl(const QString& method)
{
    auto call = QDBusMessage::createMethodCall(controlService, controlPath, controlInterface, method);
    const QDBusMessage reply = m_client.call(call, QDBus::Block, 10000);
    return reply.type() == QDBusMessage::ReplyMessage ? QString() : QString::fromStdString(describe(reply));
}

} // namespace quilo::test

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FakeStatusNotifierWatcher.h"
#include "QuiloProcess.h"
#include "platform/common/GammaRamp.h"
#include "platform/linux/DBusTestBus.h"
#include "platform/x11/OpenboxProcess.h"
#include "platform/x11/XorgFixture.h"
#include "support/TestEnvironment.h"
#include "support/ramps/ReferenceRamps.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QVariant>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quilo::test {

// The outputs every end-to-end test runs with: two monitors side by side, neither a built-in
// panel, so all dimming is done with the gamma tables.
inline const std::vector<std::string> testOutputs{"DUMMY0", "DUMMY1"};

// The world of one end-to-end test: a private Xorg (dummy driver, two outputs) with openbox (or
// another display server a subclass starts), a private session bus, and a home of its own (HOME and the XDG
// directories) that quilo is started in. Each test gets fresh ones; the fixture ends only the processes it
// started. It skips where the dummy driver, openbox or dbus-daemon cannot run here.
class E2eFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The display server quilo runs on, started after the home and before the bus (it may skip
    // the test), and the environment entries that name it. The default is the private Xorg
    // with openbox.
    virtual void startDisplayServer();
    virtual std::map<std::string, std::string> displayEnvironment() const;
    virtual void stopDisplayServer();

    const std::string& displayName() const { return m_xorg->displayName(); }
    // Ends the private X server now (a display server that goes away under quilo).
    void stopXServer() { m_xorg->stop(); }
    // The runtime folder quilo is given (XDG_RUNTIME_DIR), where its saved ramps go.
    std::filesystem::path runtimeDirectory() const;
    DBusTestBus& bus() { return *m_bus; }
    // The test's own client connection to the private bus (a script, a panel).
    QDBusConnection& client() { return m_client; }

    std::filesystem::path settingsPath() const;
    // Writes the settings file quilo reads at start: `lines` go to its [General] section.
    void writeSettings(const std::vector<std::string>& lines) const;
    // A value of the settings file as it is on disk now (invalid when absent).
    QVariant settingOnDisk(const QString& key) const;

    // The environment quilo runs in: only the private display, bus and directories.
    std::map<std::string, std::string> environment() const;
    // Starts a quilo; the fixture ends it at the end of the test if it still runs.
    QuiloProcess& startQuilo(const std::string& name = "quilo");
    QuiloProcess& startQuilo(const std::map<std::string, std::string>& environment, const std::string& name,
                             const std::string& executable = QUILO_EXECUTABLE);
    // One `quilo ARGUMENTS...` run to its end, as a script or key binding runs a command.
    struct CommandRun {
        std::optional<int> exitCode; // none when it did not end normally in time
        std::string out;
        std::string err;
    };
    CommandRun runQuilo(const std::vector<std::string>& arguments,
                        const std::map<std::string, std::string>& environment);
    // A panel with a StatusNotifierWatcher on the private bus; start it before quilo.
    FakeStatusNotifierWatcher& startTrayHost();

    // Polls `condition` (pumping Qt events, so the fake services answer) until it holds or
    // `seconds` have passed.
    static bool waitUntil(const std::function<bool()>& condition, double seconds = 30);
    // Waits until `quilo` owns the control interface's name (or has ended).
    ::testing::AssertionResult waitForControlInterface(QuiloProcess& quilo);

    // The ramps of the test outputs, read back from the server now (in testOutputs' order).
    std::vector<GammaRamp> currentRamps() const;
    void setRamps(const std::vector<GammaRamp>& ramps) const;
    // Waits until every test output shows `expected` within `tolerance` per entry.
    ::testing::AssertionResult waitForRamps(const std::vector<GammaRamp>& expected, int tolerance,
                                            QuiloProcess& quilo);

    // Reads / writes a property of the running quilo's control interface.
    QVariant controlProperty(const QString& name);
    QString setControlProperty(const QString& name, const QVariant& value);
    QString callControl(const QString& method);

private:
    std::unique_ptr<XorgServer> m_xorg;
    std::unique_ptr<OpenboxProcess> m_openbox;
    std::unique_ptr<DBusTestBus> m_bus;
    QDBusConnection m_client{QString()};
    std::unique_ptr<TempDir> m_home;
    std::unique_ptr<FakeStatusNotifierWatcher> m_trayHost;
    std::vector<std::unique_ptr<QuiloProcess>> m_processes;
};

// The ramps of outputs like `before` at a brightness and a fixed warmth level: without a
// built-in panel the whole range is gamma dimming, 1 - brightness capped at 0.9, and a warmth
// level w shows 6500 K - trunc(w * 3800).
std::vector<GammaRamp> expectedOnOutputs(double brightness, double warmth,
                                         const std::vector<GammaRamp>& before);
// Whether a wait status is a normal exit with `code` (not a signal, not an abort).
bool exitedWith(const std::optional<int>& status, int code);

} // namespace quilo::test

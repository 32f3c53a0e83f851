// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace quilo::test {

// A private Xorg server with the dummy video driver, started for one test (or one benchmark
// run) and stopped with it. The generated configuration connects and enables the outputs
// DUMMY0 .. DUMMY<outputs-1> side by side, DUMMY0 primary, each with one preferred mode (so
// `xrandr --output DUMMYn --off` and `--auto` switch it like a monitor being unplugged and
// plugged in again); DUMMY<outputs> .. DUMMY15 stay disconnected. The server runs as the
// current user with its own configuration, log file and temporary directory; it picks a free
// display number itself (-displayfd), so parallel test processes never collide.
class XorgServer {
public:
    // Starts the server and waits until it accepts connections. Check `isRunning()`; when it
    // is not, `skipReason()` says why the machine cannot run it (not installed, not
    // permitted), else `failure()` says what went wrong.
    explicit XorgServer(int outputs = 3);
    ~XorgServer();
    XorgServer(const XorgServer&) = delete;
    XorgServer& operator=(const XorgServer&) = delete;

    bool isRunning() const { return m_pid > 0; }
    // ":N", for XOpenDisplay and DISPLAY.
    const std::string& displayName() const { return m_displayName; }
    pid_t pid() const { return m_pid; }
    const std::string& skipReason() const { return m_skipReason; }
    const std::string& failure() const { return m_failure; }
    const std::filesystem::path& directory() const { return m_dir; }

    // Ends the server this object started (by its PID) and waits for it.
    void stop();
    // Runs xrandr against this server; returns its exit status (-1 when it could not run).
    int xrandr(const std::vector<std::string>& args) const;
    // The server's log lines marked as errors, for failure messages.
    std::string logErrors() const;

private:
    void start(int outputs);

    std::filesystem::path m_dir;
    std::string m_displayName;
    std::string m_skipReason;
    std::string m_failure;
    pid_t m_pid = -1;
};

// A test with its own private Xorg server (a fresh one per test, so outputs switched off by
// one test never leak into the next). Skips, with the reason, only where the dummy driver
// cannot run on this machine; any other start failure fails the test.
class XorgFixture : public ::testing::Test {
protected:
    // How many outputs are connected and on at start; override in a derived fixture.
    virtual int outputCount() const { return 3; }

    void SetUp() override;
    void TearDown() override;

    XorgServer& server() { return *m_server; }
    const std::string& displayName() const { return m_server->displayName(); }

private:
    std::unique_ptr<XorgServer> m_server;
};

} // namespace quilo::test

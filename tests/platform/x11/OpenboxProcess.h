// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace quilo::test {

// A real EWMH window manager (openbox) on a test's private X server, started with a small
// configuration of its own (focus new windows, place them on the primary monitor, one virtual
// desktop) and ended by its PID with the object.
class OpenboxProcess {
public:
    // Starts openbox on `displayName` and waits until it manages the screen (it has announced
    // itself through _NET_SUPPORTING_WM_CHECK). Check `isRunning()`; `failure()` says why not.
    explicit OpenboxProcess(const std::string& displayName);
    ~OpenboxProcess();
    OpenboxProcess(const OpenboxProcess&) = delete;
    OpenboxProcess& operator=(const OpenboxProcess&) = delete;

    bool isRunning() const { return m_pid > 0; }
    const std::string& failure() const { return m_failure; }
    // Whether openbox is installed at all (the test then skips with this reason).
    static std::string missingReason();

private:
    void stop();

    std::filesystem::path m_dir;
    std::string m_failure;
    pid_t m_pid = -1;
};

} // namespace quilo::test

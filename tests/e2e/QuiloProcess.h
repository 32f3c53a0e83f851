// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quilo::test {

// One run of the real quilo binary, with an environment of the test's choosing (nothing of the
// test runner's session leaks in: no display, bus or XDG directory the test did not name) and
// its standard output and error captured in files. The object ends only the process it
// started, by its PID: SIGTERM first, SIGKILL when that is not heeded.
class QuiloProcess {
public:
    // `environment` is the whole environment of the child; `logDirectory` receives
    // <name>.stdout and <name>.stderr; `arguments` follow the program name.
    QuiloProcess(const std::string& executable, const std::map<std::string, std::string>& environment,
                 const std::filesystem::path& logDirectory, const std::string& name,
                 const std::vector<std::string>& arguments = {});
    ~QuiloProcess();
    QuiloProcess(const QuiloProcess&) = delete;
    QuiloProcess& operator=(const QuiloProcess&) = delete;

    pid_t pid() const { return m_pid; }
    bool started() const { return m_pid > 0; }
    // Whether it is still running (reaps it when it has ended).
    bool isRunning();
    // Sends `signal` to the process while it runs.
    void signal(int signal) const;
    // Waits up to `seconds` for the process to end; the raw wait status, or none when it is
    // still running.
    std::optional<int> waitForExit(double seconds);
    // The wait status once it has ended.
    std::optional<int> status() const { return m_status; }
    // "exited with 0", "killed by signal 6", ...: for failure messages.
    std::string describeStatus() const;

    std::string standardOutput() const;
    std::string standardError() const;

    // Ends the process if it still runs: SIGTERM, then SIGKILL after `graceSeconds`.
    void stop(double graceSeconds = 10);

private:
    pid_t m_pid = -1;
    std::optional<int> m_status;
    std::filesystem::path m_stdout;
    std::filesystem::path m_stderr;
};

} // namespace quilo::test

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace quilo {

// The guardian process that puts the calibration ramps back when Quilo dies without saying
// goodbye. It is the small `quilo-guardian` executable, started once as a child in a session of
// its own (so a terminal's Ctrl-C or hang-up, which Quilo handles itself, does not reach it),
// holding one end of a socket pair whose other end only Quilo holds (close-on-exec, so no
// program Quilo starts keeps it open). When that end closes without the goodbye (SIGKILL, a
// crash) the guardian sees end-of-file, restores the ramps from the saved-ramps file and removes
// it. A clean quit restores the ramps itself, then calls `dismiss`, then removes the file.
class GammaGuardian {
public:
    GammaGuardian() = default;
    // Without `dismiss` the guardian sees end-of-file and restores: destroying the object is
    // the unclean end.
    ~GammaGuardian();
    GammaGuardian(const GammaGuardian&) = delete;
    GammaGuardian& operator=(const GammaGuardian&) = delete;

    // Starts `executable` for `displayName` and the ramps in `rampsFile`. False, with the
    // reason on standard error, when it could not be started. The guardian keeps a copy of
    // `instanceLockFd` (when given) until it leaves, so that no new Quilo takes over the screens
    // while a dead one's ramps are still being put back.
    bool start(const std::filesystem::path& executable, const std::string& displayName,
               const std::filesystem::path& rampsFile, int instanceLockFd = -1);
    // The same for Mutter's tables: the guardian puts them back through Mutter's display
    // configuration on the session bus at `busAddress`.
    bool startForMutter(const std::filesystem::path& executable, const std::string& busAddress,
                        const std::filesystem::path& rampsFile, int instanceLockFd = -1);
    bool isRunning() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }
    // Says goodbye and waits (briefly) for the guardian to leave without restoring anything.
    void dismiss();

private:
    // `target` is the option naming where the ramps go ("--display", "--session-bus").
    bool launch(const std::filesystem::path& executable, const char* target, const std::string& where,
                const std::filesystem::path& rampsFile, int instanceLockFd);

    pid_t m_pid = -1;
    int m_socket = -1;
};

} // namespace quilo

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/Signal.h"
#include "platform/x11/GammaGuardian.h"
#include "platform/x11/SavedRampsFile.h"

#include <filesystem>
#include <optional>
#include <string>

namespace quilo {

class MutterDisplayServer;

// Mutter keeps the tables a client installed after the client has gone, so a Quilo that dies
// would leave the screens dimmed. This keeps Mutter's own tables (the display server's
// calibration under our tables, updated whenever Mutter rewrites them) in the saved-ramps file
// `$XDG_RUNTIME_DIR/quilo/gamma-mutter.ramps`, and the guardian process beside Quilo puts them
// back through Mutter's display configuration as soon as Quilo dies without saying goodbye. The
// file is written and the guardian started before the first table of ours is sent; while none
// of ours is on screen there is no file, so a dead Quilo that dimmed nothing changes nothing.
// A file found at start is a dead run's whose guardian died too: its tables go back on screen.
// Without a runtime directory nothing is guarded (said once).
class MutterCrashSafety {
public:
    struct Options {
        std::filesystem::path runtimeDirectory{};   // empty: $XDG_RUNTIME_DIR
        std::filesystem::path guardianExecutable{}; // empty: no guardian
        std::string busAddress{};                   // the session bus the guardian calls on
        int instanceLockFd = -1;
    };

    MutterCrashSafety(MutterDisplayServer& server, Options options);
    ~MutterCrashSafety();

    // The clean end, after the calibration has been restored: the guardian leaves without
    // restoring and the file goes.
    void shutdown();

    pid_t guardianPid() const { return m_guardian.pid(); }
    const std::optional<SavedRampsFile>& file() const { return m_file; }

private:
    void save();

    MutterDisplayServer& m_server;
    Options m_options;
    std::optional<SavedRampsFile> m_file;
    GammaGuardian m_guardian;
    Subscription m_calibration;
    bool m_shutDown = false;
};

} // namespace quilo

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/Published.h"
#include "platform/Platform.h"

namespace quilo {

// Starts the application at login, or stops it, through the system's login-item record, and
// publishes whether the record says it is on. The record is read once, when the service is
// made; afterwards `isEnabled` follows only the outcome of this process's own calls, so a
// record removed elsewhere while running shows as on until the next start. A failed call
// prints one line to standard output and leaves `isEnabled` as it was, which is what makes a
// toggle bound to it snap back. The settings store's `launchAtLogin` is neither read nor
// written: the system's record is the only one.
class LaunchAtLoginService {
public:
    explicit LaunchAtLoginService(LoginItems& loginItems);
    LaunchAtLoginService(const LaunchAtLoginService&) = delete;
    LaunchAtLoginService& operator=(const LaunchAtLoginService&) = delete;

    // Over Platform::current().loginItems; made on first use, never destroyed.
    static LaunchAtLoginService& shared();

    // True while the record is `enabled`; every other status (not registered, waiting for
    // approval, not found) is false.
    Published<bool> isEnabled{false};

    // Registers the login item; on success `isEnabled` becomes true, on failure it prints
    // "Failed to enable launch at login: " and the error.
    void enable();
    // Unregisters it; on success `isEnabled` becomes false, on failure it prints
    // "Failed to disable launch at login: " and the error.
    void disable();

private:
    LoginItems& m_loginItems;
};

} // namespace quilo

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quilo::test {

// A top-level window as the window manager lists it.
struct ManagedWindow {
    std::uint32_t id = 0;
    pid_t pid = 0;     // _NET_WM_PID; 0 when the client does not say
    std::string title; // _NET_WM_NAME, else WM_NAME
    int x = 0;         // the client window's place on the root window, without decorations
    int y = 0;
    int width = 0;     // the client window's own size, without decorations
    int height = 0;
    // The decorations around it (_NET_FRAME_EXTENTS: left, right, top, bottom); zeros without.
    int frameLeft = 0;
    int frameRight = 0;
    int frameTop = 0;
    int frameBottom = 0;
    bool skipTaskbar = false; // _NET_WM_STATE holds _NET_WM_STATE_SKIP_TASKBAR
    bool mapped = false; // viewable
};

// The windows the window manager manages on a private X server (_NET_CLIENT_LIST of the root
// window), read from a connection of the test's own. Windows that vanish while they are being
// looked at are left out.
class ManagedWindows {
public:
    static std::vector<ManagedWindow> list(const std::string& displayName);
    // The viewable windows of one process.
    static std::vector<ManagedWindow> mappedOf(const std::string& displayName, pid_t pid);
};

} // namespace quilo::test

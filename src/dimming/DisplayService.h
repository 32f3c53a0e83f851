// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/Published.h"
#include "base/Signal.h"
#include "dimming/DisplayInfo.h"
#include "platform/Platform.h"

#include <optional>
#include <vector>

namespace quilo {

// The display inventory: a published copy of the active displays and of the main display,
// refreshed on demand and after every screen-configuration change.
class DisplayService {
public:
    explicit DisplayService(DisplayServer& displayServer);
    DisplayService(const DisplayService&) = delete;
    DisplayService& operator=(const DisplayService&) = delete;

    // Over Platform::current().displayServer; made on first use, never destroyed.
    static DisplayService& shared();

    // The active displays at the last refresh, in the display server's order.
    Published<std::vector<DisplayInfo>> displays;
    // The first display flagged main at the last refresh, else the first display, else none.
    Published<std::optional<DisplayInfo>> mainDisplay;

    // Re-enumerates and assigns both properties, so their subscribers hear of every refresh
    // even when nothing changed. Applies no brightness and installs no table.
    void refreshDisplays();
    // The screen-change handler: refreshes.
    void displaysDidChange();
    // Registers `displaysDidChange` for the platform's screen-parameter changes. A second call
    // registers nothing more.
    void startObservingScreenChanges();

    DisplayServer& displayServer() const { return m_displayServer; }

private:
    DisplayServer& m_displayServer;
    Subscription m_screenChanges;
};

} // namespace quilo

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Platform.h"

#include <functional>
#include <optional>

namespace quilo {

// What the popover's buttons do.
struct PopoverActions {
    std::function<void()> showPreferences{};
    std::function<void()> quit{};
    // Asked once, when the popover's model is made; without it Eye Relief counts as available.
    std::function<bool()> grayscaleAvailable{};
};

// What the popover learns from the shell that opens it.
struct PopoverHooks {
    // The tray icon's place when the tray tells it.
    std::function<std::optional<Rect>()> trayGeometry{};
    PopoverActions actions{};
    // Told when the popover closes because it lost the focus.
    std::function<void()> closedByFocusLoss{};
    // Whether to show it as an ordinary window (no tray to anchor it).
    std::function<bool()> asWindow{};
};

} // namespace quilo

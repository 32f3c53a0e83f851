// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Platform.h"

#include <string>
#include <vector>

namespace quilo {

// One active display as the dimming and colour code sees it. Identity is `id`; equality
// compares every field.
struct DisplayInfo {
    DisplayId id = 0;
    // "Built-in Display" for the computer's own panel, else the current mode as "WIDTHxHEIGHT",
    // else "Display <id>" when the display has no current mode.
    std::string name{};
    bool isBuiltIn = false;
    bool isMain = false;
    Rect bounds{};
    // 1.0 when the record is made; nothing reads the hardware level into it.
    float currentBrightness = 1.0f;
    // The backlight can be set through the display services; only the built-in panel's can.
    bool supportsBrightnessControl = false;

    friend bool operator==(const DisplayInfo&, const DisplayInfo&) = default;
};

// Describes one display as the display server reports it now.
DisplayInfo describeDisplay(const DisplayServer& server, DisplayId id);

// A fresh enumeration of the active displays, in the display server's order. Needs no service
// instance: the brightness applier and the gamma controller call it whenever they act.
std::vector<DisplayInfo> fetchActiveDisplays(const DisplayServer& server);

} // namespace quilo

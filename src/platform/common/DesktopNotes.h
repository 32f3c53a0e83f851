// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace quilo {

// What the desktop keeps for itself, in the words the views show where a control would
// otherwise seem to work and do nothing. Each text is empty where Quilo does the thing itself.
struct DesktopNotes {
    // Under the brightness: why it goes no lower than the desktop's own range.
    std::string brightness{};
    // Who sets the warmth while Quilo's has no effect (a desktop's own night mode). Non-empty
    // means the warmth controls change nothing on screen now.
    std::string warmth{};
    // Why Eye Relief cannot work in this session; shown only where it cannot.
    std::string eyeRelief{};
    friend bool operator==(const DesktopNotes&, const DesktopNotes&) = default;
};

} // namespace quilo

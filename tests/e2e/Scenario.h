// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the end-to-end tests on every display server share: the prepared user and the dimming
// and temperature that user's settings must give.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace quilo::test {

// Generous: these only stop a hung run, they measure nothing.
constexpr double exitDeadline = 30;

// A user who has dimmed to 0.6 and fixed the warmth at a quarter, past the onboarding.
inline const std::vector<std::string> preparedSettings{
    "unifiedBrightness=0.6",
    "autoWarmthEnabled=false",
    "warmthLevel=0.25",
    "isFirstLaunch=false",
};
constexpr double preparedBrightness = 0.6;
constexpr double preparedWarmth = 0.25;

// Without a built-in panel the whole brightness range is gamma dimming, 1 - brightness, capped
// so the screens never go fully black.
inline float dimmingFor(double brightness)
{
    return std::min(0.9f, static_cast<float>(1.0 - brightness));
}

// A fixed warmth level w shows 6500 K - trunc(w * 3800).
inline int kelvinFor(double warmth)
{
    return 6500 - static_cast<int>(std::trunc(warmth * 3800));
}

} // namespace quilo::test

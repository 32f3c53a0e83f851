// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/common/GammaRamp.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace quilo::test {

// The ramp of `size` entries the application installs for a colour temperature, a dimming
// amount and a saturation: the float tables of the colour code, resampled and scaled to 16
// bits, worked out here independently of the backends' resampler. Every display-server
// backend (X11, Wayland) must put exactly these on the screens.
GammaRamp expectedRamp(int kelvin, float dimming, float saturation, std::size_t size);
// Entry-by-entry comparison; on failure names the first differing channel and entry.
::testing::AssertionResult rampsMatch(const GammaRamp& actual, const GammaRamp& expected, int tolerance);

} // namespace quilo::test

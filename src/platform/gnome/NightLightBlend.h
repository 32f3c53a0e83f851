// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "colour/TransferTables.h"

#include <optional>
#include <span>

namespace quilo {

// The tables to install on GNOME, where Mutter's Night Light writes the same hardware tables.
//
// The rule: while GNOME's Night Light is active, GNOME decides the warmth and Quilo only dims.
// Quilo's tables keep their brightness curve (at every level the strongest channel, which a
// black body's gains leave at 1) and take the white point of GNOME's current temperature in
// place of Quilo's own, so the screen shows exactly one warmth at every moment: never Quilo's
// and GNOME's in turn, never both multiplied. With `nightLightKelvin` none (Night Light off)
// the tables are Quilo's as they are.
ChannelTables blendWithNightLight(std::span<const float> red, std::span<const float> green,
                                  std::span<const float> blue, std::optional<int> nightLightKelvin);

} // namespace quilo

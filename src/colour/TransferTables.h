// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The colour mathematics of the gamma tables: pure, single precision, platform-free.

#include <cstddef>
#include <vector>

namespace quilo {

// The number of entries of every channel table.
inline constexpr std::size_t transferTableSize = 256;

// One table per channel; entry i is the output intensity (0..1) for input level i/255.
struct ChannelTables {
    std::vector<float> red{};
    std::vector<float> green{};
    std::vector<float> blue{};
    friend bool operator==(const ChannelTables&, const ChannelTables&) = default;
};

struct RgbGains {
    float red = 1.0f;
    float green = 1.0f;
    float blue = 1.0f;
    friend bool operator==(const RgbGains&, const RgbGains&) = default;
};

// The per-channel gains of a black body at `kelvin`, each in [0, 1]. Meant for 1000..10000 K;
// any other value still gives gains in [0, 1].
RgbGains kelvinToRGB(int kelvin);

// The three tables for a colour temperature, a dimming amount (gain 1 - dimming, not clamped
// here) and a saturation (clamped to [0, 1]; 0 makes all three tables the luma ramp).
// Allocates the three lists and nothing else.
ChannelTables makeTransferTables(int kelvin, float dimming, float saturation);

} // namespace quilo

// SPDX-License-Identifier: GPL-3.0-or-later
#include "colour/TransferTables.h"

#include <algorithm>
#include <cmath>

namespace quilo {

namespace {

// Minimum with 1 first, then maximum with 0. Written as comparisons so that a NaN (the
// logarithm of a non-positive temperature) ends as 0 instead of passing through.
float clampUnit(float x)
{
    const float upper = x < 1.0f ? x : 1.0f;
    return upper > 0.0f ? upper : 0.0f;
}

} // namespace

RgbGains kelvinToRGB(int kelvin)
{
    // Tanner Helland's fit of the black-body colours, in single precision throughout; the
    // constants are the float values the fit was tabulated with.
    const float t = static_cast<float>(kelvin) / 100.0f;

    float red = 1.0f;
    float g = 0.0f;
    if (t <= 66.0f) {
        g = 99.470802f * std::log(t) - 161.11957f;
    } else {
        const float u = t - 60.0f;
        red = clampUnit(329.69873f * std::pow(u, -0.13320476f) / 255.0f);
        g = 288.12216f * std::pow(u, -0.075514846f);
    }

    float blue = 0.0f;
    if (t >= 66.0f)
        blue = 1.0f;
    else if (t <= 19.0f)
        blue = 0.0f;
    else
        blue = clampUnit((138.51773f * std::log(t - 10.0f) - 305.0448f) / 255.0f);

    return RgbGains{red, clampUnit(g / 255.0f), blue};
}

ChannelTables makeTransferTables(int kelvin, float dimming, float saturation)
{
    const RgbGains rgb = kelvinToRGB(kelvin);
    const float gain = 1.0f - dimming;
    const float luma = (0.299f * rgb.red + 0.587f * rgb.green) + 0.114f * rgb.blue;
    const float s = clampUnit(saturation);
    const float grey = 1.0f - s;

    const auto ramp = [&](float channel) {
        std::vector<float> table(transferTableSize);
        for (std::size_t i = 0; i < transferTableSize; ++i) {
            const float x = gain * (static_cast<float>(i) / 255.0f);
            table[i] = s * (channel * x) + grey * (luma * x);
        }
        return table;
    };

    ChannelTables tables;
    tables.red = ramp(rgb.red);
    tables.green = ramp(rgb.green);
    tables.blue = ramp(rgb.blue);
    return tables;
}

} // namespace quilo

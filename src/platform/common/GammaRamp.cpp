// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/common/GammaRamp.h"

#include <algorithm>

namespace quilo {

namespace {

double clamped(float v)
{
    // NaN fails both comparisons and becomes black.
    return v > 0.0f ? (v < 1.0f ? double(v) : 1.0) : 0.0;
}

} // namespace

std::vector<std::uint16_t> resampleTable(std::span<const float> table, std::size_t size)
{
    std::vector<std::uint16_t> ramp(size);
    if (size == 0 || table.empty())
        return ramp;
    // Values are in [0, 1] here, so adding one half and truncating rounds like lround, at a
    // fraction of its cost (this runs for every entry of every fade step).
    const auto to16 = [](double v) { return static_cast<std::uint16_t>(v * 65535.0 + 0.5); };
    const std::size_t last = table.size() - 1;
    if (size == table.size()) {
        for (std::size_t j = 0; j < size; ++j)
            ramp[j] = to16(clamped(table[j]));
        return ramp;
    }
    if (size == 1 || last == 0) {
        std::fill(ramp.begin(), ramp.end(), to16(clamped(table[0])));
        return ramp;
    }
    for (std::size_t j = 0; j < size; ++j) {
        // Position of output j on the table's axis, in double so that the end points land
        // exactly on the table's first and last entries even for 262145-entry ramps.
        const double x = double(j) * double(last) / double(size - 1);
        const auto k = std::min(static_cast<std::size_t>(x), last - 1);
        const double frac = x - double(k);
        ramp[j] = to16(clamped(table[k]) * (1.0 - frac) + clamped(table[k + 1]) * frac);
    }
    return ramp;
}

GammaRamp makeGammaRamp(std::span<const float> red, std::span<const float> green, std::span<const float> blue,
                        std::size_t size)
{
    return {resampleTable(red, size), resampleTable(green, size), resampleTable(blue, size)};
}

} // namespace quilo

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace quilo {

// The 16-bit ramps of one CRTC, as XRRSetCrtcGamma takes them. All three have `size()` entries.
struct GammaRamp {
    std::vector<std::uint16_t> red{};
    std::vector<std::uint16_t> green{};
    std::vector<std::uint16_t> blue{};

    std::size_t size() const { return red.size(); }
    friend bool operator==(const GammaRamp&, const GammaRamp&) = default;
};

// Resamples one float transfer table (entry i for input i/(n-1), n >= 2) to `size` 16-bit
// entries: output j is the table linearly interpolated at j/(size-1), clamped to [0, 1] (NaN
// as 0), scaled so that 0 is 0 and 1 is 65535. A size of 1 takes the first entry; 0 gives an
// empty ramp.
std::vector<std::uint16_t> resampleTable(std::span<const float> table, std::size_t size);

// The three channels resampled to `size`.
GammaRamp makeGammaRamp(std::span<const float> red, std::span<const float> green, std::span<const float> blue,
                        std::size_t size);

} // namespace quilo

// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/gnome/NightLightBlend.h"

#include <algorithm>

namespace quilo {

ChannelTables blendWithNightLight(std::span<const float> red, std::span<const float> green,
                                  std::span<const float> blue, std::optional<int> nightLightKelvin)
{
    ChannelTables out;
    if (!nightLightKelvin) {
        out.red.assign(red.begin(), red.end());
        out.green.assign(green.begin(), green.end());
        out.blue.assign(blue.begin(), blue.end());
        return out;
    }
    const RgbGains white = kelvinToRGB(*nightLightKelvin);
    const std::size_t n = std::min({red.size(), green.size(), blue.size()});
    out.red.resize(n);
    out.green.resize(n);
    out.blue.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const float level = std::max({red[i], green[i], blue[i]});
        out.red[i] = white.red * level;
        out.green[i] = white.green * level;
        out.blue[i] = white.blue * level;
    }
    return out;
}

} // namespace quilo

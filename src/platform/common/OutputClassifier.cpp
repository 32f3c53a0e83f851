// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/common/OutputClassifier.h"

#include <array>
#include <cctype>

namespace quilo {

bool isBuiltInOutputName(std::string_view name)
{
    static constexpr std::array<std::string_view, 3> panelConnectors{"edp", "lvds", "dsi"};
    for (std::string_view prefix : panelConnectors) {
        if (name.size() < prefix.size())
            continue;
        bool matches = true;
        for (std::size_t i = 0; i < prefix.size() && matches; ++i)
            matches = std::tolower(static_cast<unsigned char>(name[i])) == prefix[i];
        // The connector type must end where a separator or the connector's number begins:
        // "DSI-1" and "eDP1" are panels, an output called "edpx" is not.
        if (matches &&
            (name.size() == prefix.size() || !std::isalpha(static_cast<unsigned char>(name[prefix.size()]))))
            return true;
    }
    return false;
}

} // namespace quilo

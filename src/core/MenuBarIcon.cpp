// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/MenuBarIcon.h"

namespace quilo {

std::string_view rawValue(MenuBarIcon icon)
{
    switch (icon) {
    case MenuBarIcon::eye:
        return "eye";
    case MenuBarIcon::leaf:
        return "leaf";
    case MenuBarIcon::sparkles:
        return "sparkles";
    }
    return "eye";
}

std::optional<MenuBarIcon> menuBarIconFromRawValue(std::string_view raw)
{
    for (MenuBarIcon icon : allMenuBarIcons) {
        if (rawValue(icon) == raw)
            return icon;
    }
    return std::nullopt;
}

} // namespace quilo

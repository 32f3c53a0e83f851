// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace quilo {

// The status-item icon styles. The raw value is also the name of the symbol shown in the tray
// and the text stored under the "menuBarIcon" setting.
enum class MenuBarIcon { eye, leaf, sparkles };

// Every case, in the order lists show them.
inline constexpr std::array<MenuBarIcon, 3> allMenuBarIcons{MenuBarIcon::eye, MenuBarIcon::leaf,
                                                            MenuBarIcon::sparkles};

// "eye", "leaf" or "sparkles".
std::string_view rawValue(MenuBarIcon icon);

// The case whose raw value equals `raw` exactly (letter case included); none for anything else.
std::optional<MenuBarIcon> menuBarIconFromRawValue(std::string_view raw);

} // namespace quilo

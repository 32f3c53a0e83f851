// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/common/AppAlias.h"

#include "platform/common/PropertyText.h"

#include <algorithm>
#include <array>

namespace quilo {
namespace {

// WM_CLASS names of the Linux builds of the video-call and chat applications (their native
// packages, Flatpaks and Snaps set the same names), and the app_ids they have as Wayland
// clients: a native Wayland window names itself like its X11 class ("google-chrome",
// "Slack"), a Flatpak by its application id. FaceTime has no Linux build.
constexpr std::array<AppAlias::Entry, 18> aliases{{
    {"zoom", "us.zoom.xos"},
    {"us.zoom.zoom", "us.zoom.xos"}, // Flatpak
    {"google-chrome", "com.google.Chrome"},
    {"com.google.chrome", "com.google.Chrome"}, // Flatpak
    // The classic Teams client; its preview builds carried the suffix in the class.
    {"microsoft teams - preview", "com.microsoft.teams"},
    {"microsoft teams", "com.microsoft.teams"},
    {"teams", "com.microsoft.teams"},
    // The client of the new Teams service on Linux, native and as a Flatpak.
    {"teams-for-linux", "com.microsoft.teams2"},
    {"com.github.ismaelmartinez.teams_for_linux", "com.microsoft.teams2"},
    // The Webex application; its meetings run inside the same process and class.
    {"webex", "com.cisco.webexmeetingsapp"},
    {"ciscocollabhost", "com.cisco.webexmeetingsapp"},
    {"skype", "com.skype.skype"},
    {"skypeforlinux", "com.skype.skype"},
    {"com.skype.client", "com.skype.skype"}, // Flatpak
    {"slack", "com.tinyspeck.slackmacgap"},
    {"com.slack.slack", "com.tinyspeck.slackmacgap"}, // Flatpak
    {"discord", "com.discord.Discord"},
    {"com.discordapp.discord", "com.discord.Discord"}, // Flatpak
}};

std::string_view trimmed(std::string_view s)
{
    constexpr std::string_view blanks = " \t";
    const auto first = s.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    const auto last = s.find_last_not_of(blanks);
    return s.substr(first, last - first + 1);
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view lowerCase)
{
    return std::ranges::equal(a, lowerCase, [](char x, char y) {
        const char lx = (x >= 'A' && x <= 'Z') ? static_cast<char>(x - 'A' + 'a') : x;
        return lx == y;
    });
}

std::optional<std::string_view> lookUp(std::string_view name)
{
    const auto n = trimmed(name);
    if (n.empty())
        return std::nullopt;
    for (const auto& entry : aliases) {
        if (equalsIgnoringAsciiCase(n, entry.windowClass))
            return entry.bundleIdentifier;
    }
    return std::nullopt;
}

} // namespace

std::span<const AppAlias::Entry> AppAlias::table()
{
    return aliases;
}

std::optional<std::string_view> AppAlias::bundleIdentifier(std::string_view instanceName,
                                                           std::string_view className)
{
    if (auto id = lookUp(instanceName))
        return id;
    return lookUp(className);
}

std::optional<std::string> AppAlias::applicationIdentifier(std::string_view instanceName,
                                                           std::string_view className)
{
    if (auto id = bundleIdentifier(instanceName, className))
        return std::string(*id);
    for (auto name : {className, instanceName}) {
        auto text = PropertyText::fromLatin1OrUtf8(trimmed(name), PropertyText::maxIdentifierBytes);
        if (!trimmed(text).empty())
            return std::string(trimmed(text));
    }
    return std::nullopt;
}

} // namespace quilo

// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/session/SessionKind.h"

#include <algorithm>
#include <array>

namespace quilo {
namespace {

constexpr std::array<SessionKindInfo, 4> kinds{{
    {SessionKind::x11, "x11", "an X server, or XWayland (RandR gamma, XInput2 keys, EWMH windows)"},
    {SessionKind::wlroots, "wlroots", "a wlroots compositor (sway, Hyprland, river, labwc, Wayfire)"},
    {SessionKind::gnome, "gnome", "GNOME on Wayland (Mutter)"},
    {SessionKind::kde, "kde", "KDE Plasma on Wayland (KWin)"},
}};

char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return std::ranges::equal(a, b, [](char x, char y) { return lower(x) == lower(y); });
}

// XDG_CURRENT_DESKTOP is a colon-separated list ("ubuntu:GNOME").
bool desktopIs(std::string_view list, std::string_view name)
{
    while (!list.empty()) {
        const auto colon = list.find(':');
        if (equalsIgnoringCase(list.substr(0, colon), name))
            return true;
        if (colon == std::string_view::npos)
            break;
        list.remove_prefix(colon + 1);
    }
    return false;
}

bool offers(const std::vector<std::string>& globals, std::string_view prefix)
{
    return std::ranges::any_of(globals, [prefix](const std::string& g) { return g.starts_with(prefix); });
}

// The kind the compositor's globals (and the desktop's name) point to; none for a compositor
// Quilo knows nothing about.
std::optional<SessionKind> waylandKind(const std::vector<std::string>& globals, std::string_view desktop)
{
    // The wlr protocols are what the wlroots backends use, whatever the desktop calls itself.
    if (offers(globals, "zwlr_gamma_control_manager_v1") ||
        offers(globals, "zwlr_foreign_toplevel_manager_v1"))
        return SessionKind::wlroots;
    if (offers(globals, "gtk_shell1") || desktopIs(desktop, "GNOME"))
        return SessionKind::gnome;
    if (offers(globals, "org_kde_plasma_shell") || offers(globals, "org_kde_kwin_") ||
        desktopIs(desktop, "KDE"))
        return SessionKind::kde;
    return std::nullopt;
}

std::string named(SessionKind kind)
{
    return std::string(sessionKindInfo(kind).name);
}

} // namespace

std::span<const SessionKindInfo> sessionKinds()
{
    return kinds;
}

const SessionKindInfo& sessionKindInfo(SessionKind kind)
{
    return *std::ranges::find(kinds, kind, &SessionKindInfo::kind);
}

std::optional<SessionKind> parseSessionKind(std::string_view name)
{
    for (const auto& info : kinds) {
        if (equalsIgnoringCase(name, info.name))
            return info.kind;
    }
    return std::nullopt;
}

SessionChoice chooseSession(const SessionEnvironment& environment, bool (*hasBackends)(SessionKind))
{
    if (environment.forced) {
        if (hasBackends(*environment.forced))
            return {environment.forced, {}};
        return {std::nullopt, "quilo: the session kind \"" + named(*environment.forced) +
                                  "\" has no backends in this build"};
    }

    if (environment.waylandNamed) {
        if (!environment.waylandGlobals) {
            if (environment.x11Named)
                return {SessionKind::x11,
                        "quilo: cannot connect to the Wayland display (WAYLAND_DISPLAY); using "
                        "the X11 display"};
            return {std::nullopt,
                    "quilo: cannot connect to the Wayland display (WAYLAND_DISPLAY), and DISPLAY is not set"};
        }
        const auto kind = waylandKind(*environment.waylandGlobals, environment.currentDesktop);
        if (kind && hasBackends(*kind))
            return {kind, {}};
        const std::string what = kind ? "this " + named(*kind) +
                                            " Wayland session has no native backends in "
                                            "this build yet"
                                      : "this Wayland compositor offers none of the protocols Quilo uses";
        if (environment.x11Named)
            return {SessionKind::x11,
                    "quilo: " + what + "; using XWayland, whose gamma ramps may not reach the screens"};
        return {std::nullopt, "quilo: " + what + ", and there is no XWayland (DISPLAY is not set)"};
    }

    if (environment.x11Named)
        return {SessionKind::x11, {}};
    return {std::nullopt, "quilo: no graphical session: neither WAYLAND_DISPLAY nor DISPLAY is set"};
}

} // namespace quilo

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Which kind of graphical session Quilo runs in, and how that is decided. Each kind has its own
// set of backends (see Session.h); this part is plain C++ so that the decision can be tested
// without a display server.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quilo {

enum class SessionKind {
    x11,     // an X server (also XWayland when forced): RandR, XInput2, EWMH
    wlroots, // a wlroots-style Wayland compositor: wlr-gamma-control, wlr-foreign-toplevel
    gnome,   // GNOME on Wayland (Mutter)
    kde,     // KDE Plasma on Wayland (KWin)
};

struct SessionKindInfo {
    SessionKind kind;
    std::string_view name;        // what --session and QUILO_SESSION take
    std::string_view description; // one line for --help
};

// Every kind, in the order --help lists them.
std::span<const SessionKindInfo> sessionKinds();
const SessionKindInfo& sessionKindInfo(SessionKind kind);
// The kind named `name` (as in `sessionKinds()`, ASCII case ignored); none for another name.
std::optional<SessionKind> parseSessionKind(std::string_view name);

// What the decision looks at, gathered by `main` from the environment and, on Wayland, from
// the globals the compositor announces.
struct SessionEnvironment {
    std::optional<SessionKind> forced{}; // --session, else QUILO_SESSION
    bool waylandNamed = false;           // WAYLAND_DISPLAY (or WAYLAND_SOCKET) is set
    // The interface names of the compositor's globals; none when no Wayland connection could
    // be made (or none was tried).
    std::optional<std::vector<std::string>> waylandGlobals{};
    std::string currentDesktop{}; // XDG_CURRENT_DESKTOP, e.g. "GNOME", "sway", "KDE"
    bool x11Named = false;        // DISPLAY is set
};

struct SessionChoice {
    std::optional<SessionKind> kind{}; // none: Quilo cannot run here, `message` says why
    // One line for standard error: why there is no kind, or why the chosen kind is not the
    // detected one (a Wayland desktop without native backends yet, run through XWayland).
    // Empty when there is nothing to say.
    std::string message{};
};

// Decides the session kind. A forced kind is taken as it is when its backends exist (else
// there is none, and the message says so). Otherwise, on Wayland, the compositor's globals
// decide: wlr-gamma-control or wlr-foreign-toplevel-management is a wlroots-style compositor;
// Mutter's and KWin's own globals (or the desktop's name) are GNOME and KDE. A Wayland session
// whose kind has no backends here goes through XWayland when DISPLAY is set, with a line that
// says its gamma may not reach the screens. Without Wayland, DISPLAY is X11.
// `hasBackends` tells which kinds this build can assemble.
SessionChoice chooseSession(const SessionEnvironment& environment, bool (*hasBackends)(SessionKind));

} // namespace quilo

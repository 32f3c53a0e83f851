// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/session/SessionDetection.h"

#include "app/session/Session.h"
#include "platform/wayland/WaylandGlobals.h"

#include <cstdlib>

namespace quilo {
namespace {

std::string variable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

} // namespace

SessionChoice detectSession(std::optional<SessionKind> option)
{
    SessionEnvironment environment;
    environment.forced = option;
    if (!environment.forced) {
        if (const std::string named = variable("QUILO_SESSION"); !named.empty()) {
            environment.forced = parseSessionKind(named);
            if (!environment.forced)
                return {std::nullopt,
                        "quilo: QUILO_SESSION names no session kind: \"" + named + "\" (see quilo --help)"};
        }
    }
    environment.waylandNamed = !variable("WAYLAND_DISPLAY").empty();
    environment.x11Named = !variable("DISPLAY").empty();
    environment.currentDesktop = variable("XDG_CURRENT_DESKTOP");
    // Only an undecided Wayland session needs to ask the compositor.
    if (!environment.forced && environment.waylandNamed)
        environment.waylandGlobals = listWaylandGlobals();
    return chooseSession(environment, &hasBackends);
}

} // namespace quilo

// SPDX-License-Identifier: GPL-3.0-or-later
// The one place that knows every session kind's backends.
#include "app/session/GnomeSession.h"
#include "app/session/KdeSession.h"
#include "app/session/Session.h"
#include "app/session/WlrootsSession.h"
#include "app/session/X11Session.h"

namespace quilo {

const char* qtPlatformFor(SessionKind kind)
{
    return kind == SessionKind::x11 ? "xcb" : "wayland";
}

bool hasBackends(SessionKind kind)
{
    switch (kind) {
    case SessionKind::x11:
    case SessionKind::wlroots:
    case SessionKind::gnome:
    case SessionKind::kde:
        return true;
    }
    return false;
}

std::string checkReachable(SessionKind kind)
{
    switch (kind) {
    case SessionKind::x11:
        return checkX11Reachable();
    case SessionKind::wlroots:
    case SessionKind::kde:
        return checkWaylandReachable();
    case SessionKind::gnome:
        return checkGnomeReachable();
    }
    return {};
}

std::unique_ptr<Session> makeSession(SessionKind kind, RunLoop& loop, int instanceLockFd, std::string& whyNot)
{
    switch (kind) {
    case SessionKind::x11:
        return makeX11Session(loop, instanceLockFd, whyNot);
    case SessionKind::wlroots:
        return makeWlrootsSession(loop, whyNot);
    case SessionKind::gnome:
        return makeGnomeSession(loop, instanceLockFd, whyNot);
    case SessionKind::kde:
        return makeKdeSession(loop, whyNot);
    }
    whyNot = "quilo: the session kind \"" + std::string(sessionKindInfo(kind).name) +
             "\" has no backends in this build";
    return nullptr;
}

} // namespace quilo

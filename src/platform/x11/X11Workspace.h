// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Platform.h"
#include "platform/x11/X11Connection.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quilo {

// The other applications of the X session and their windows, as an EWMH window manager
// publishes them on the root window.
//
// - Applications: the managed windows of `_NET_CLIENT_LIST` (oldest first), one entry per
//   process (`_NET_WM_PID`) and application identifier, in the order of each application's
//   first window. The identifier comes from the window's WM_CLASS through `AppAlias`; the name
//   is the window's `_NET_WM_NAME` (WM_NAME when it has none), the focused window's name for
//   the active application. Every property another client wrote is read with a length cap and
//   turned into valid UTF-8 (`PropertyText`), so a garbage or huge WM_CLASS or name cannot
//   crash, hang or flood this process.
// - Activation: every change of `_NET_ACTIVE_WINDOW` (a PropertyNotify on the root window)
//   reports the application owning the newly focused window; focus on the desktop window, on
//   nothing, or on a window that names neither a process nor a class reports none. A change of
//   the focused window's WM_CLASS, `_NET_WM_PID` or window type reports it again. While the root
//   is watched every change arrives this way, also the first `_NET_ACTIVE_WINDOW` of a window
//   manager that starts later, so activations need no polling.
// - On-screen windows: `_NET_CLIENT_LIST_STACKING` from the top down, only viewable windows
//   (minimised windows and those on other virtual desktops are unmapped), each with its size
//   and its position in root coordinates. The desktop window is left out: it always covers the
//   whole screen and would make every moment look like a full-screen application.
// - Main screen: the primary RandR monitor (a primary output's CRTC rectangle), else the first
//   active monitor, else, without RandR 1.5, the root window.
// - This process's own windows never enter full-screen mode under the window manager (the
//   break overlays cover their screens as plain borderless windows), so
//   `onOwnWindowFullScreenChanged` never reports; the full-screen test relies on the window
//   list.
// - URLs are opened with xdg-open, started detached, its arguments passed as a list (no shell
//   ever sees the URL).
//
// Queries pipeline their requests (one round trip however many windows there are); a window
// that disappears while it is read is left out, never an error. While the root window is watched
// (from the first activation subscription on), `runningApplications` takes the active window and
// the client list from a copy that the root's PropertyNotify events keep current, read again
// only after they changed, and each window's identity (class, process, name, type) from a copy
// kept until a PropertyNotify on that window says one of them changed (the window's properties
// are watched from its first reading on; windows that leave the client list are forgotten).
// Between window changes a look at the running applications costs no round trip at all.
class X11Workspace : public Workspace {
public:
    X11Workspace(X11Connection& connection, RunLoop& loop);
    ~X11Workspace() override;
    X11Workspace(const X11Workspace&) = delete;
    X11Workspace& operator=(const X11Workspace&) = delete;

    // Workspace
    std::vector<RunningApplication> runningApplications() const override;
    std::optional<RunningApplication> frontmostApplication() const override;
    [[nodiscard]] Subscription
    onApplicationActivated(std::function<void(const std::optional<RunningApplication>&)> observer) override;
    std::optional<std::vector<WindowInfo>> onScreenWindows() const override;
    std::optional<Rect> mainScreenFrame() const override;
    [[nodiscard]] Subscription onOwnWindowFullScreenChanged(std::function<void(bool)> observer) override;
    bool openUrl(const std::string& url) override;
    bool activationsNeedPolling() const override { return !m_watchingRoot; }

    // What one client window says about its application.
    struct WindowIdentity {
        std::int64_t processIdentifier = 0;
        std::optional<std::string> bundleIdentifier{};
        std::optional<std::string> name{};
        bool isDesktop = false; // the window manager's desktop window
        bool exists = false;    // false when the window was gone (or carries none of these)
    };
    // Reads the identities of `windows` in one round trip (none for those kept while the root is
    // watched).
    std::vector<WindowIdentity> identities(const std::vector<std::uint32_t>& windows) const;

private:
    struct Atoms;

    void handleEvent(_XEvent& event);
    void watchRoot();
    // `identityChanged`: the focused window may name another application now.
    void checkActivation(bool identityChanged = false);
    void forgetWindowsOutside(const std::vector<std::uint32_t>& windows) const;
    std::uint32_t activeWindow() const;
    // The active window and the client list, from the copy kept while the root is watched.
    std::pair<std::uint32_t, std::vector<std::uint32_t>> rootLists() const;
    std::optional<RunningApplication> applicationFor(const WindowIdentity& identity) const;

    X11Connection& m_connection;
    RunLoop& m_loop;
    std::unique_ptr<Atoms> m_atoms;
    Subscription m_eventHandler;
    Signal<const std::optional<RunningApplication>&> m_activations;
    bool m_watchingRoot = false;
    std::uint32_t m_lastActive = 0;
    // The root's _NET_ACTIVE_WINDOW and _NET_CLIENT_LIST as last read; dropped by the
    // PropertyNotify that reports a change.
    mutable std::optional<std::uint32_t> m_cachedActive;
    mutable std::optional<std::vector<std::uint32_t>> m_cachedClients;
    // Identities read while the root is watched, each until its window reports a change.
    mutable std::unordered_map<std::uint32_t, WindowIdentity> m_identities;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace quilo

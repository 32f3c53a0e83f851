// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/RunLoop.h"
#include "base/Signal.h"
#include "platform/Platform.h"

#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct wl_output;
struct zwlr_foreign_toplevel_manager_v1;
struct zwlr_foreign_toplevel_handle_v1;

namespace quilo {

class WaylandConnection;
class WaylandOutputs;

// The other applications of a wlroots-style Wayland session, as
// wlr-foreign-toplevel-management shows their toplevel windows.
//
// - Applications: one entry per application identifier, in the order of each one's first
//   toplevel. The identifier is the toplevel's app_id through `AppAlias` (which knows the
//   Wayland app_ids of the meeting applications, Flatpak ones included); the name is the
//   title of its activated toplevel, else of its first one. Wayland tells no process ids, so
//   `processIdentifier` is 0. Text from other clients is length-capped valid UTF-8.
// - Activation: the application of the activated toplevel, reported on the run loop whenever
//   a new one is activated; none when the last activated toplevel loses activation or closes
//   with nothing else activated.
// - On-screen windows: the protocol gives no window sizes, so only full-screen toplevels are
//   listed, each with the frame of the output it is on: exactly what the full-screen test
//   needs. The main screen is the first output.
// - Without the protocol (or once the compositor has finished it) there is no information:
//   no applications, no frontmost one, no window list, said once on standard error.
// - URLs are opened with xdg-open, as on X11.
class WlrToplevelWorkspace : public Workspace {
public:
    WlrToplevelWorkspace(WaylandConnection& connection, WaylandOutputs& outputs, RunLoop& loop);
    ~WlrToplevelWorkspace() override;
    WlrToplevelWorkspace(const WlrToplevelWorkspace&) = delete;
    WlrToplevelWorkspace& operator=(const WlrToplevelWorkspace&) = delete;

    // Workspace
    std::vector<RunningApplication> runningApplications() const override;
    std::optional<RunningApplication> frontmostApplication() const override;
    [[nodiscard]] Subscription
    onApplicationActivated(std::function<void(const std::optional<RunningApplication>&)> observer) override;
    std::optional<std::vector<WindowInfo>> onScreenWindows() const override;
    std::optional<Rect> mainScreenFrame() const override;
    [[nodiscard]] Subscription onOwnWindowFullScreenChanged(std::function<void(bool)> observer) override;
    bool openUrl(const std::string& url) override;
    // Every change of the activated toplevel comes as an event while the compositor tells them.
    bool activationsNeedPolling() const override { return m_manager == nullptr; }

    // One toplevel as the protocol's events describe it (public for the listeners).
    struct Toplevel {
        WlrToplevelWorkspace* owner = nullptr;
        zwlr_foreign_toplevel_handle_v1* handle = nullptr;
        std::string appId, title;
        bool activated = false, fullscreen = false;
        std::vector<wl_output*> outputs;
        // What arrives before the next done.
        struct {
            std::optional<std::string> appId, title;
            std::optional<bool> activated, fullscreen;
        } pending;
        bool described = false; // its first done has come
    };
    void toplevelAdded(zwlr_foreign_toplevel_handle_v1* handle);
    void toplevelDone(Toplevel& toplevel);
    void toplevelClosed(Toplevel& toplevel);
    void finished();

private:
    std::optional<std::string> identifier(const Toplevel& toplevel) const;
    RunningApplication applicationOf(const std::string& identifier) const;
    const Toplevel* activated() const;
    void reportActivation();

    WaylandConnection& m_connection;
    WaylandOutputs& m_outputs;
    RunLoop& m_loop;
    zwlr_foreign_toplevel_manager_v1* m_manager = nullptr;
    std::list<Toplevel> m_toplevels; // stable addresses for the listeners
    std::optional<std::string> m_reportedActive;
    Signal<const std::optional<RunningApplication>&> m_activations;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace quilo

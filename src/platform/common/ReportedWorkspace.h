// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/RunLoop.h"
#include "base/Signal.h"
#include "platform/Platform.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quilo {

// The workspace of a compositor that lists no windows to programs but runs a script that
// reports each newly active window (KWin): the reported window's application is the only one
// known, the active one.
//
// - A report is the window's resource class and resource name (on Wayland its app_id, under
//   XWayland the two WM_CLASS strings). They arrive from outside the process, so they are made
//   valid, length-capped text first; the application's identifier comes from `AppAlias`, its
//   name is the resource class as written. Both empty: nothing is active (the desktop).
// - Activation: reported on the run loop whenever the identifier changes.
// - No window list (the full-screen test has no information), no main screen frame.
// - URLs are opened with xdg-open.
class ReportedWorkspace final : public Workspace {
public:
    explicit ReportedWorkspace(RunLoop& loop);
    ~ReportedWorkspace() override;
    ReportedWorkspace(const ReportedWorkspace&) = delete;
    ReportedWorkspace& operator=(const ReportedWorkspace&) = delete;

    void activeWindowReported(std::string_view resourceClass, std::string_view resourceName);

    // Workspace
    std::vector<RunningApplication> runningApplications() const override;
    std::optional<RunningApplication> frontmostApplication() const override;
    [[nodiscard]] Subscription
    onApplicationActivated(std::function<void(const std::optional<RunningApplication>&)> observer) override;
    std::optional<std::vector<WindowInfo>> onScreenWindows() const override { return std::nullopt; }
    std::optional<Rect> mainScreenFrame() const override { return std::nullopt; }
    [[nodiscard]] Subscription onOwnWindowFullScreenChanged(std::function<void(bool)> observer) override;
    bool openUrl(const std::string& url) override;
    // The reports are all there is: looking again finds only the last one.
    bool activationsNeedPolling() const override { return false; }

private:
    RunLoop& m_loop;
    std::optional<RunningApplication> m_active;
    Signal<const std::optional<RunningApplication>&> m_activations;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace quilo

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Platform.h"
#include "platform/sim/SimObservers.h"

#include <optional>
#include <string>
#include <vector>

namespace quilo {

// Running applications, their windows and the main screen, as a test sets them.
class SimWorkspace : public Workspace {
public:
    explicit SimWorkspace(RunLoop& loop) : m_activations(loop), m_fullScreen(loop) {}

    // Scripting.
    // Replaces the list; no notification (the applications were already there).
    void setRunningApplications(std::vector<RunningApplication> applications);
    // Adds an application (inactive); no notification.
    void launch(RunningApplication application);
    // Removes the application with that process id. If it was active nothing is active
    // afterwards, and no notification is posted: the next activation tells.
    void terminate(std::int64_t processIdentifier);
    // Makes the application active (launching it first if it is not in the list, and taking its
    // bundle id and name from the argument), every other inactive, and posts the activation.
    void activate(const RunningApplication& application);
    // Focus goes to something that is not an application: nothing is active, and an activation
    // without an application is posted.
    void activateNonApplication();
    void setOnScreenWindows(std::optional<std::vector<WindowInfo>> windows)
    {
        m_windows = std::move(windows);
    }
    void setMainScreenFrame(std::optional<Rect> frame) { m_mainScreenFrame = frame; }
    // One of this process's windows enters or leaves full-screen mode (posted).
    void setOwnWindowFullScreen(bool fullScreen) { m_fullScreen.post(fullScreen); }
    void setOpenUrlSucceeds(bool succeeds) { m_openUrlSucceeds = succeeds; }
    // Whether the session gives an event for every change of the frontmost application.
    void setActivationsNeedPolling(bool needed) { m_activationsNeedPolling = needed; }

    // Records.
    int windowListQueries() const { return m_windowListQueries; }
    const std::vector<std::string>& openedUrls() const { return m_openedUrls; }

    // Workspace
    std::vector<RunningApplication> runningApplications() const override { return m_applications; }
    std::optional<RunningApplication> frontmostApplication() const override;
    [[nodiscard]] Subscription
    onApplicationActivated(std::function<void(const std::optional<RunningApplication>&)> observer) override;
    std::optional<std::vector<WindowInfo>> onScreenWindows() const override;
    std::optional<Rect> mainScreenFrame() const override { return m_mainScreenFrame; }
    [[nodiscard]] Subscription onOwnWindowFullScreenChanged(std::function<void(bool)> observer) override;
    bool openUrl(const std::string& url) override;
    bool activationsNeedPolling() const override { return m_activationsNeedPolling; }

private:
    bool m_activationsNeedPolling = true;
    std::vector<RunningApplication> m_applications;
    std::optional<std::vector<WindowInfo>> m_windows = std::vector<WindowInfo>{};
    std::optional<Rect> m_mainScreenFrame;
    bool m_openUrlSucceeds = true;
    mutable int m_windowListQueries = 0;
    std::vector<std::string> m_openedUrls;
    SimObservers<const std::optional<RunningApplication>&> m_activations;
    SimObservers<bool> m_fullScreen;
};

} // namespace quilo

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/Published.h"
#include "platform/Platform.h"

#include <optional>
#include <vector>

namespace quilo {

// Keeps track of the application in front and of whether a window fills the main screen (a
// full-screen application). Both are published; nothing in the system reacts to them yet.
class AppMonitorService {
public:
    explicit AppMonitorService(Workspace& workspace);
    AppMonitorService(const AppMonitorService&) = delete;
    AppMonitorService& operator=(const AppMonitorService&) = delete;

    // The process-wide monitor over the current platform's workspace.
    static AppMonitorService& shared();

    Published<std::optional<RunningApplication>> frontmostApp;
    Published<bool> isFullscreen;

    // Observes application activations and this process's own windows entering and leaving
    // full-screen mode, for the life of the monitor. A second call does nothing.
    void startMonitoring();
    // The values at start-up: the workspace's frontmost application and one full-screen test.
    // The start-up wiring calls it right after startMonitoring().
    void captureInitialState();

    // An application became active (none: focus went to something that is not one, which
    // changes nothing).
    void handleActivation(const std::optional<RunningApplication>& application);
    // Asks for the window list once and publishes whether a window has exactly the main
    // screen's size. A list that cannot be obtained leaves isFullscreen as it is.
    void updateFullscreen();

    // Whether a window's size equals the main screen frame's, compared exactly (position does
    // not matter); none when there is no window list. No main screen: no window fills it.
    static std::optional<bool> fillsMainScreen(const std::optional<std::vector<WindowInfo>>& windows,
                                               const std::optional<Rect>& mainScreenFrame);

private:
    Workspace& m_workspace;
    Subscription m_observer;
    Subscription m_fullscreenObserver;
    bool m_monitoring = false;
};

} // namespace quilo

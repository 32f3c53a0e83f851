// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Platform.h"

#include <functional>
#include <string>

namespace quilo {

// The workspace on GNOME: Mutter tells ordinary clients neither which application is in front
// nor which windows are on screen (only a Shell extension could), so both answer "no
// information" — no running applications, no frontmost one, no window list — and nothing is
// ever reported. The first question says so once on standard error. The main screen's frame is
// the main display's bounds; URLs go to `openUrl`.
class GnomeWorkspace final : public Workspace {
public:
    GnomeWorkspace(const DisplayServer& displays, std::function<bool(const std::string&)> openUrl);

    std::vector<RunningApplication> runningApplications() const override;
    std::optional<RunningApplication> frontmostApplication() const override;
    [[nodiscard]] Subscription
    onApplicationActivated(std::function<void(const std::optional<RunningApplication>&)> observer) override;
    std::optional<std::vector<WindowInfo>> onScreenWindows() const override;
    std::optional<Rect> mainScreenFrame() const override;
    [[nodiscard]] Subscription onOwnWindowFullScreenChanged(std::function<void(bool)> observer) override;
    bool openUrl(const std::string& url) override;
    // Looking again finds nothing either.
    bool activationsNeedPolling() const override { return false; }

private:
    void sayNoInformation() const;

    const DisplayServer& m_displays;
    std::function<bool(const std::string&)> m_openUrl;
    mutable bool m_said = false;
};

} // namespace quilo

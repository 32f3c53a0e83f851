// SPDX-License-Identifier: GPL-3.0-or-later
// The workspace fed by a compositor script's reports of the active window: what the meeting
// detector learns from each report.
#include "platform/common/ReportedWorkspace.h"

#include "base/VirtualRunLoop.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace quilo {
namespace {

TEST(ReportedWorkspaceTest, EachReportedWindowIsTheActiveApplication)
{
    struct Case {
        const char* name;
        std::string resourceClass, resourceName;
        std::optional<std::string> identifier; // none: nothing active
        std::optional<std::string> shownName;
    };
    const Case cases[] = {
        {"a meeting application by its Wayland app_id", "zoom", "zoom", "us.zoom.xos", "zoom"},
        {"an XWayland window by its WM_CLASS", "Google-chrome", "google-chrome", "com.google.Chrome",
         "Google-chrome"},
        {"an unknown application keeps its class", "org.kde.konsole", "konsole", "org.kde.konsole",
         "org.kde.konsole"},
        {"the desktop", "", "", std::nullopt, std::nullopt},
        {"control characters and invalid bytes become text", "zoom\n\xff", "", "zoom \xef\xbf\xbd",
         "zoom \xef\xbf\xbd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualRunLoop loop;
        ReportedWorkspace workspace(loop);
        workspace.activeWindowReported(c.resourceClass, c.resourceName);
        const auto front = workspace.frontmostApplication();
        EXPECT_EQ(front ? front->bundleIdentifier : std::nullopt, c.identifier);
        EXPECT_EQ(front ? front->localizedName : std::nullopt, c.shownName);
        EXPECT_EQ(workspace.runningApplications().size(), c.identifier ? 1u : 0u);
        EXPECT_TRUE(!front || front->isActive);
    }
}

TEST(ReportedWorkspaceTest, ActivationIsReportedOnTheLoopOncePerChange)
{
    VirtualRunLoop loop;
    ReportedWorkspace workspace(loop);
    std::vector<std::optional<std::string>> seen;
    Subscription activations =
        workspace.onApplicationActivated([&](const std::optional<RunningApplication>& app) {
            seen.push_back(app ? app->bundleIdentifier : std::nullopt);
        });

    workspace.activeWindowReported("zoom", "zoom");
    EXPECT_TRUE(seen.empty());
    loop.runPosted();
    // Another Zoom window, then the desktop, then Zoom again.
    workspace.activeWindowReported("zoom", "zoom");
    workspace.activeWindowReported("", "");
    workspace.activeWindowReported("zoom", "zoom");
    loop.runPosted();
    const std::vector<std::optional<std::string>> expected{"us.zoom.xos", std::nullopt, "us.zoom.xos"};
    EXPECT_EQ(seen, expected);

    // Dropped with the workspace: nothing queued is delivered.
    {
        VirtualRunLoop other;
        bool delivered = false;
        auto gone = std::make_unique<ReportedWorkspace>(other);
        Subscription s = gone->onApplicationActivated([&](const auto&) { delivered = true; });
        gone->activeWindowReported("zoom", "zoom");
        gone.reset();
        other.runPosted();
        EXPECT_FALSE(delivered);
    }
}

} // namespace
} // namespace quilo

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/NotificationCenter.h"
#include "base/Published.h"
#include "base/RunLoop.h"
#include "platform/Platform.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace quilo {

// Tells whether a video-call or chat application is in front, so that the break countdown can
// hold back during a meeting. It learns of the active application from the workspace's
// activation reports and from one look when monitoring starts; where the session does not report
// every change (see Workspace::activationsNeedPolling) also from a poll every five seconds. Where
// it does, focus moving to something that names no application is looked at at once, as the
// poll would have: a meeting whose application has gone ends then, silently.
class MeetingDetectorService {
public:
    static constexpr const char* didStartNotification = "QuiloMeetingDidStart";
    static constexpr const char* didEndNotification = "QuiloMeetingDidEnd";
    static constexpr double pollInterval = 5.0;

    // Applications that count as a meeting while they are active, compared exactly (letter case
    // included). The browser counts whatever page it shows.
    static constexpr std::array<std::string_view, 10> meetingAppBundleIDs{
        "us.zoom.xos",
        "com.google.Chrome",
        "com.microsoft.teams",
        "com.microsoft.teams2",
        "com.cisco.webexmeetingsapp",
        "com.webex.meetingmanager",
        "com.apple.FaceTime",
        "com.skype.skype",
        "com.tinyspeck.slackmacgap",
        "com.discord.Discord",
    };

    MeetingDetectorService(Workspace& workspace, RunLoop& loop, NotificationCenter& center);
    MeetingDetectorService(const MeetingDetectorService&) = delete;
    MeetingDetectorService& operator=(const MeetingDetectorService&) = delete;

    // The process-wide detector over the current platform's workspace.
    static MeetingDetectorService& shared();

    static bool isMeetingApp(std::string_view bundleIdentifier);

    Published<bool> isInMeeting;
    // Display name of the meeting application; none outside a meeting (or when it has no name).
    Published<std::optional<std::string>> currentMeetingApp;

    // Observes activations, starts the poll and checks the application in front now. Monitoring
    // runs for the life of the detector; a second call does nothing.
    void startMonitoring();

    // Enters or leaves the meeting state when the application's membership differs from it.
    // Moving from one meeting application to another keeps the first one's name.
    void checkApp(const std::string& bundleIdentifier, const std::optional<std::string>& name);
    // An application became active (none: focus went to something that is not one).
    void handleActivation(const std::optional<RunningApplication>& application);
    // Looks for an active meeting application among the running ones. Finding none ends a
    // meeting silently: only the activation path announces the end.
    void pollRunningApplications();

private:
    Workspace& m_workspace;
    RunLoop& m_loop;
    NotificationCenter& m_center;
    Subscription m_observer;
    Timer m_pollTimer;
    // Polls only where the workspace does not report every change.
    void updatePoll();
    bool m_monitoring = false;
};

} // namespace quilo

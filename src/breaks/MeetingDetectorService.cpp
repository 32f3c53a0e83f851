// SPDX-License-Identifier: GPL-3.0-or-later
#include "breaks/MeetingDetectorService.h"

#include <set>

namespace quilo {

MeetingDetectorService::MeetingDetectorService(Workspace& workspace, RunLoop& loop,
                                               NotificationCenter& center)
    : isInMeeting(false), currentMeetingApp(std::nullopt), m_workspace(workspace), m_loop(loop),
      m_center(center)
{
}

MeetingDetectorService& MeetingDetectorService::shared()
{
    static auto* instance = new MeetingDetectorService(Platform::current().workspace, RunLoop::main(),
                                                       NotificationCenter::defaultCenter());
    return *instance;
}

bool MeetingDetectorService::isMeetingApp(std::string_view bundleIdentifier)
{
    // The poll asks for every running application every few seconds: keep the test a lookup.
    static const std::set<std::string_view> ids(meetingAppBundleIDs.begin(), meetingAppBundleIDs.end());
    return ids.contains(bundleIdentifier);
}

void MeetingDetectorService::startMonitoring()
{
    if (m_monitoring)
        return;
    m_monitoring = true;

    // Both the subscription and the timer are members, so their closures die with the detector.
    m_observer = m_workspace.onApplicationActivated(
        [this](const std::optional<RunningApplication>& application) { handleActivation(application); });
    updatePoll();

    const auto front = m_workspace.frontmostApplication();
    if (front && front->bundleIdentifier)
        checkApp(*front->bundleIdentifier, front->localizedName);
}

void MeetingDetectorService::checkApp(const std::string& bundleIdentifier,
                                      const std::optional<std::string>& name)
{
    const bool meeting = isMeetingApp(bundleIdentifier);
    if (meeting == isInMeeting.get())
        return;
    isInMeeting = meeting;
    if (meeting) {
        currentMeetingApp = name;
        m_center.post(didStartNotification);
    } else {
        currentMeetingApp = std::nullopt;
        m_center.post(didEndNotification);
    }
}

void MeetingDetectorService::updatePoll()
{
    if (!m_workspace.activationsNeedPolling())
        m_pollTimer.invalidate();
    else if (!m_pollTimer.isValid())
        m_pollTimer = m_loop.schedule(
            pollInterval, true, [this] { pollRunningApplications(); }, TimerPrecision::coarse);
}

void MeetingDetectorService::handleActivation(const std::optional<RunningApplication>& application)
{
    // The session may have begun (or ceased) to report every change: a window manager started.
    updatePoll();
    if (!application || !application->bundleIdentifier) {
        if (!m_workspace.activationsNeedPolling())
            pollRunningApplications();
        return;
    }
    checkApp(*application->bundleIdentifier, application->localizedName);
}

void MeetingDetectorService::pollRunningApplications()
{
    // The list is a snapshot: its active flags are what a second look at the same application
    // would report, so one pass decides.
    for (const auto& application : m_workspace.runningApplications()) {
        if (application.isActive && application.bundleIdentifier &&
            isMeetingApp(*application.bundleIdentifier)) {
            checkApp(*application.bundleIdentifier, application.localizedName);
            return;
        }
    }
    if (isInMeeting.get()) {
        isInMeeting = false;
        currentMeetingApp = std::nullopt;
    }
}

} // namespace quilo

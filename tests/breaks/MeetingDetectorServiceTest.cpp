// SPDX-License-Identifier: GPL-3.0-or-later
#include "breaks/MeetingDetectorService.h"

#include "base/VirtualRunLoop.h"
#include "platform/sim/SimWorkspace.h"

#include <gtest/gtest.h>

#include <sstream>

namespace quilo {
namespace {

const RunningApplication kZoom{11, "us.zoom.xos", "Zoom", false};
const RunningApplication kTeams{12, "com.microsoft.teams", "Microsoft Teams", false};
const RunningApplication kTerminal{13, "org.gnome.Terminal", "Terminal", false};

// A detector over a simulated workspace; the log holds "+seconds what" lines for every change of
// the two published values and every notification.
class MeetingFixture {
public:
    MeetingFixture()
    {
        m_subscriptions.push_back(detector.isInMeeting.changes(
            [this](const bool& v) { log(std::string("isInMeeting ") + (v ? "true" : "false")); }));
        m_subscriptions.push_back(
            detector.currentMeetingApp.changes([this](const std::optional<std::string>& name) {
                log("currentMeetingApp " + name.value_or("none"));
            }));
        for (const char* name :
             {MeetingDetectorService::didStartNotification, MeetingDetectorService::didEndNotification})
            m_subscriptions.push_back(
                center.addObserver(name, [this](const Notification& n) { log(n.name); }));
    }

    void log(const std::string& what)
    {
        std::ostringstream line;
        line << '+' << secondsBetween(m_start, loop.now()) << ' ' << what;
        events.push_back(line.str());
    }
    // Activates through the workspace and lets the report arrive.
    void activate(const RunningApplication& application)
    {
        workspace.activate(application);
        loop.runPosted();
    }

    VirtualRunLoop loop;
    SimWorkspace workspace{loop};
    NotificationCenter center;
    MeetingDetectorService detector{workspace, loop, center};
    std::vector<std::string> events;

private:
    TimePoint m_start = loop.now();
    std::vector<Subscription> m_subscriptions;
};

TEST(MeetingDetectorService, EveryListedIdentifierCountsExactlyAndNothingElse)
{
    for (std::string_view id : MeetingDetectorService::meetingAppBundleIDs)
        EXPECT_TRUE(MeetingDetectorService::isMeetingApp(id)) << id;
    EXPECT_EQ(MeetingDetectorService::meetingAppBundleIDs.size(), 10u);
    EXPECT_EQ(MeetingDetectorService::meetingAppBundleIDs.front(), "us.zoom.xos");
    EXPECT_EQ(MeetingDetectorService::meetingAppBundleIDs.back(), "com.discord.Discord");
    for (std::string_view id : {"US.ZOOM.XOS", "com.google.chrome", "com.discord.discord", "us.zoom.xos ",
                                " us.zoom.xos", "us.zoom", "", "org.gnome.Terminal"})
        EXPECT_FALSE(MeetingDetectorService::isMeetingApp(id)) << '"' << id << '"';
}

TEST(MeetingDetectorService, ActivationPath)
{
    MeetingFixture f;
    f.detector.startMonitoring();
    f.activate(kZoom);
    f.activate(kZoom);                                      // again: nothing
    f.activate(kTeams);                                     // another meeting app keeps the first name
    f.activate({14, std::nullopt, "No identifier", false}); // no bundle id: nothing
    f.workspace.activateNonApplication();                   // the desktop: nothing
    f.loop.runPosted();
    EXPECT_TRUE(f.detector.isInMeeting.get());
    f.activate(kTerminal);
    f.activate({15, "com.google.Chrome", std::nullopt, false}); // a browser counts, a missing name stays none

    EXPECT_EQ(f.events, (std::vector<std::string>{
                            "+0 isInMeeting true",
                            "+0 currentMeetingApp Zoom",
                            "+0 QuiloMeetingDidStart",
                            "+0 isInMeeting false",
                            "+0 currentMeetingApp none",
                            "+0 QuiloMeetingDidEnd",
                            "+0 isInMeeting true",
                            "+0 currentMeetingApp none",
                            "+0 QuiloMeetingDidStart",
                        }));
}

TEST(MeetingDetectorService, ActivationOfAnIdentifierDifferingOnlyInCaseIsNoMeeting)
{
    MeetingFixture f;
    f.detector.startMonitoring();
    f.activate({21, "US.ZOOM.XOS", "Zoom", false});
    f.activate({22, "com.google.chrome", "Chrome", false});
    EXPECT_TRUE(f.events.empty());
    EXPECT_FALSE(f.detector.isInMeeting.get());
}

TEST(MeetingDetectorService, LaunchCheckReportsAMeetingAppAlreadyInFront)
{
    MeetingFixture f;
    f.workspace.setRunningApplications({kTerminal, {11, "us.zoom.xos", "Zoom", true}});
    f.detector.startMonitoring();
    // Checked inside startMonitoring, before any report or poll.
    EXPECT_EQ(f.events, (std::vector<std::string>{"+0 isInMeeting true", "+0 currentMeetingApp Zoom",
                                                  "+0 QuiloMeetingDidStart"}));
    EXPECT_EQ(f.detector.currentMeetingApp.get(), "Zoom");
}

TEST(MeetingDetectorService, LaunchCheckWithNothingOrAnUnlistedAppInFrontChangesNothing)
{
    for (const auto& running : {std::vector<RunningApplication>{},
                                std::vector<RunningApplication>{{13, "org.gnome.Terminal", "Terminal", true}},
                                std::vector<RunningApplication>{{14, std::nullopt, "Zoom", true}}}) {
        MeetingFixture f;
        f.workspace.setRunningApplications(running);
        f.detector.startMonitoring();
        EXPECT_TRUE(f.events.empty());
    }
}

TEST(MeetingDetectorService, PollFindsAndEndsMeetingsEveryFiveSeconds)
{
    MeetingFixture f;
    f.detector.startMonitoring();
    // Running but not active: no meeting.
    f.workspace.setRunningApplications({kTerminal, kZoom});
    f.loop.advance(7);
    // Zoom comes to the front without a report: the poll at +10 finds it.
    f.workspace.setRunningApplications({kTerminal, {11, "us.zoom.xos", "Zoom", true}});
    f.loop.advance(5);
    // It quits without a report: the poll at +15 ends the meeting silently.
    f.workspace.terminate(11);
    f.loop.advance(10);

    EXPECT_EQ(f.events, (std::vector<std::string>{
                            "+10 isInMeeting true",
                            "+10 currentMeetingApp Zoom",
                            "+10 QuiloMeetingDidStart",
                            "+15 isInMeeting false",
                            "+15 currentMeetingApp none",
                        }));
}

TEST(MeetingDetectorService, PollTakesTheFirstActiveListedApplication)
{
    MeetingFixture f;
    f.workspace.setRunningApplications({{13, "org.gnome.Terminal", "Terminal", true},
                                        {12, "com.microsoft.teams", "Teams", true},
                                        {11, "us.zoom.xos", "Zoom", true}});
    f.detector.pollRunningApplications();
    EXPECT_EQ(f.detector.currentMeetingApp.get(), "Teams");
}

// A session that reports every change of the frontmost application needs no poll; focus moving
// to nothing is looked at at once instead, as the poll would have, and ends a meeting whose
// application has gone, silently.
TEST(MeetingDetectorService, WhereEveryActivationIsReportedNothingPolls)
{
    MeetingFixture f;
    f.workspace.setActivationsNeedPolling(false);
    f.detector.startMonitoring();
    EXPECT_EQ(f.loop.pendingTimers(), 0u);
    f.activate(kZoom);
    f.workspace.terminate(11);
    f.workspace.activateNonApplication();
    f.loop.runPosted();
    f.loop.advance(60);
    EXPECT_EQ(f.events, (std::vector<std::string>{
                            "+0 isInMeeting true",
                            "+0 currentMeetingApp Zoom",
                            "+0 QuiloMeetingDidStart",
                            "+0 isInMeeting false",
                            "+0 currentMeetingApp none",
                        }));
    EXPECT_EQ(f.loop.firedTimers(), 0u);

    // The session no longer tells (its window manager has gone): the poll again.
    f.workspace.setActivationsNeedPolling(true);
    f.workspace.activateNonApplication();
    f.loop.runPosted();
    EXPECT_EQ(f.loop.pendingTimers(), 1u);
}

TEST(MeetingDetectorService, MonitoringStartsOnceAndStopsWithTheDetector)
{
    VirtualRunLoop loop;
    SimWorkspace workspace{loop};
    NotificationCenter center;
    {
        MeetingDetectorService detector{workspace, loop, center};
        detector.startMonitoring();
        detector.startMonitoring();
        EXPECT_EQ(loop.pendingTimers(), 1u);
        workspace.activate(kZoom); // the report is still queued when the detector goes
    }
    loop.advance(10);
    EXPECT_EQ(loop.pendingTimers(), 0u);
}

} // namespace
} // namespace quilo

// SPDX-License-Identifier: GPL-3.0-or-later
// A call is an application of a meeting, or a browser, recording from a microphone; the break
// countdown holds during one like it does for a meeting application in front.
#include "breaks/CallDetector.h"

#include "BreakFixture.h"

#include <gtest/gtest.h>

namespace quilo {
namespace {

using test::BreakFixture;

TEST(CallDetector, KnowsTheMeetingApplicationsAndTheBrowsersByWhatTheyTellTheSoundServer)
{
    struct Case {
        RecordingApplication application;
        std::optional<std::string_view> expected;
    };
    const Case cases[]{
        {{.name = "ZOOM VoiceEngine", .binary = "zoom"}, "us.zoom.xos"},
        {{.name = "Google Chrome", .binary = "chrome"}, "com.google.Chrome"},
        {{.name = "Firefox", .binary = "firefox-esr"}, "browser"},
        {{.name = "Chromium", .binary = "chromium"}, "browser"},
        {{.binary = "teams-for-linux"}, "com.microsoft.teams2"},
        // A Flatpak names the sandbox's launcher as its binary; the application id tells.
        {{.binary = "bwrap", .applicationId = "org.mozilla.firefox"}, "browser"},
        {{.name = " Discord "}, "com.discord.Discord"},
        // Recorders and level meters are no calls.
        {{.name = "GNOME Sound Recorder", .binary = "gnome-sound-recorder"}, std::nullopt},
        {{.name = "PulseAudio Volume Control", .applicationId = "org.PulseAudio.pavucontrol"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.application.binary.value_or(c.application.name.value_or("(nothing)")));
        EXPECT_EQ(CallDetector::callApplication(c.application), c.expected);
    }
}

TEST(CallDetector, FollowsTheRecordingApplications)
{
    BreakFixture f;
    f.calls->startMonitoring();
    f.sim.soundRecording.startRecording({.processIdentifier = 7, .name = "GNOME Sound Recorder"});
    f.loop.runPosted();
    EXPECT_FALSE(f.calls->isInCall.get());
    f.sim.soundRecording.startRecording({.processIdentifier = 8, .name = "Firefox", .binary = "firefox"});
    f.loop.runPosted();
    EXPECT_TRUE(f.calls->isInCall.get());
    EXPECT_EQ(f.calls->currentCallApp.get(), "Firefox");
    f.sim.soundRecording.stopRecording(8);
    f.loop.runPosted();
    EXPECT_FALSE(f.calls->isInCall.get());
    EXPECT_EQ(f.calls->currentCallApp.get(), std::nullopt);
}

void callStarts(BreakFixture& f)
{
    f.sim.soundRecording.startRecording({.processIdentifier = 42, .name = "Zoom", .binary = "zoom"});
}

void callEnds(BreakFixture& f)
{
    f.sim.soundRecording.stopRecording(42);
}

TEST(BreakTimerCall, ACallHoldsTheCountdownAndItsEndResumesIt)
{
    BreakFixture f;
    f.timer->start();
    f.loop.advance(10.5);
    callStarts(f);
    f.loop.advance(10);
    EXPECT_EQ(f.loop.pendingTimers(), 0u);
    callEnds(f);
    f.loop.advance(1);
    EXPECT_EQ(std::vector<std::string>(f.events.begin() + 11, f.events.end()), (std::vector<std::string>{
                                                                                   "09:40:11 paused(call)",
                                                                                   "09:40:20 counting(1190)",
                                                                                   "09:40:21 counting(1189)",
                                                                               }));

    SCOPED_TRACE("with breaks not held for meetings, a call changes nothing");
    BreakFixture ignoring;
    ignoring.settings->suspendDuringMeetings = false;
    ignoring.timer->start();
    callStarts(ignoring);
    ignoring.loop.advance(5);
    EXPECT_EQ(ignoring.state(), "counting(1195)");
}

TEST(BreakTimerCall, ABreakThatHasBegunRunsToItsEndAndTheNextCountdownWaitsForTheCall)
{
    BreakFixture f;
    f.runToBreak();
    callStarts(f);
    f.loop.advance(25);
    EXPECT_EQ(f.state(), "paused(call)");
    EXPECT_EQ(f.timer->statistics.get().completedBreaks, 1);
    callEnds(f);
    f.loop.advance(1);
    EXPECT_EQ(f.state(), "counting(1199)");
}

} // namespace
} // namespace quilo

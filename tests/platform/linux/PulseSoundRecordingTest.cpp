// SPDX-License-Identifier: GPL-3.0-or-later
// Recording streams from a real PulseAudio server: who records, and what happens when there is
// no server or it restarts.
#include "platform/linux/PulseSoundRecording.h"

#include "PulseTestServer.h"
#include "QtTestApp.h"

#include <QTest>

#include <gtest/gtest.h>

namespace quilo {
namespace {

constexpr int waitMs = 10000;

class PulseSoundRecordingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::qtTestApp();
        if (!server.isRunning())
            GTEST_SKIP() << server.error().toStdString();
    }

    void watch(PulseSoundRecording& recording)
    {
        m_subscription = recording.onRecordingChanged([this] { ++changes; });
    }
    static bool records(const PulseSoundRecording& recording, const char* binary)
    {
        for (const auto& a : recording.recordingApplications()) {
            if (a.binary == binary)
                return true;
        }
        return false;
    }

    test::PulseTestServer server;
    int changes = 0;

private:
    Subscription m_subscription;
};

TEST_F(PulseSoundRecordingTest, ARecordingClientIsSeenWithItsNamesAndItsEndToo)
{
    PulseSoundRecording recording(server.socketPath());
    watch(recording);
    ASSERT_TRUE(QTest::qWaitFor([&] { return recording.isConnected(); }, waitMs));
    EXPECT_TRUE(recording.recordingApplications().empty());

    const qint64 pid = server.startRecording(QStringLiteral("zoom"), QStringLiteral("Zoom"));
    ASSERT_NE(pid, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !recording.recordingApplications().empty(); }, waitMs));
    const RecordingApplication zoom = recording.recordingApplications().front();
    EXPECT_EQ(zoom.binary, "zoom");
    EXPECT_EQ(zoom.name, "Zoom");
    EXPECT_EQ(zoom.processIdentifier, pid);
    EXPECT_GE(changes, 1);

    server.stopRecording(pid);
    ASSERT_TRUE(QTest::qWaitFor([&] { return recording.recordingApplications().empty(); }, waitMs));
}

TEST_F(PulseSoundRecordingTest, ARestartedServerIsFoundAgain)
{
    PulseSoundRecording recording(server.socketPath());
    watch(recording);
    ASSERT_TRUE(QTest::qWaitFor([&] { return recording.isConnected(); }, waitMs));
    server.startRecording(QStringLiteral("firefox"), QStringLiteral("Firefox"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return records(recording, "firefox"); }, waitMs));

    server.stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !recording.isConnected(); }, waitMs));
    EXPECT_TRUE(recording.recordingApplications().empty()) << "nobody records without a server";

    ASSERT_TRUE(server.start()) << server.error().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return recording.isConnected(); }, waitMs));
    server.startRecording(QStringLiteral("chromium"), QStringLiteral("Chromium"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return records(recording, "chromium"); }, waitMs));
}

TEST_F(PulseSoundRecordingTest, WithoutAServerNothingRecordsUntilOneStarts)
{
    server.stop();
    PulseSoundRecording recording(server.socketPath());
    watch(recording);
    QTest::qWait(200);
    EXPECT_FALSE(recording.isConnected());
    EXPECT_TRUE(recording.recordingApplications().empty());
    EXPECT_EQ(changes, 0);

    ASSERT_TRUE(server.start()) << server.error().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return recording.isConnected(); }, waitMs));
}

} // namespace
} // namespace quilo

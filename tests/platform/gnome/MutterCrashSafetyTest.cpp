// SPDX-License-Identifier: GPL-3.0-or-later
// Crash safety on GNOME: a stand-in for Quilo dims through a fake Mutter with the real guardian
// beside it, and is killed.
#include "DBusTestBus.h"
#include "FakeMutter.h"
#include "support/TestEnvironment.h"

#include <QProcess>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

namespace quilo {
namespace {

using test::DBusTestBus;
using test::FakeMutter;
using test::TempDir;

constexpr int waitMs = 10000; // a bound for a broken test, not a timing expectation

GammaRamp dimmedTo(float gain, std::size_t size)
{
    std::vector<float> table(256);
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = gain * float(i) / 255.0f;
    return makeGammaRamp(table, table, table, size);
}

class MutterCrashSafetyTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!m_bus.isRunning())
            GTEST_SKIP() << m_bus.error().toStdString();
        m_mutter = std::make_unique<FakeMutter>(
            m_bus.connect(),
            std::vector<FakeMutter::Monitor>{{"eDP-1", "eDP", 41, 0, 0, 2560, 1600, true, 1024},
                                             {"HDMI-1", "HDMI", 42, 2560, 0, 1920, 1080, false, 256}});
        startStandIn();
    }

    // A stand-in for Quilo that dims both CRTCs to 0.3 with its guardian beside it.
    void startStandIn()
    {
        m_helper.setProgram(QStringLiteral(QUILO_GNOME_DIM_HELPER));
        m_helper.setArguments({m_bus.address(), QString::fromStdString(m_runtime.path().string()),
                               QStringLiteral(QUILO_GUARDIAN_EXECUTABLE)});
        m_helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_helper.start();
        ASSERT_TRUE(m_helper.waitForStarted(waitMs));
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_helper.canReadLine(); }, waitMs));
        const QByteArray line = m_helper.readLine().trimmed();
        ASSERT_TRUE(line.startsWith("ready ")) << line.toStdString();
        m_guardian = line.mid(6).toInt();
        ASSERT_GT(m_guardian, 0);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return showsOnBoth(dimmedTo(0.3f, 1024), dimmedTo(0.3f, 256)); }, waitMs));
    }

    void TearDown() override
    {
        if (m_helper.state() != QProcess::NotRunning) {
            m_helper.kill();
            m_helper.waitForFinished(waitMs);
        }
        if (m_guardian > 0 && ::kill(m_guardian, 0) == 0)
            ::kill(m_guardian, SIGKILL);
    }

    bool showsOnBoth(const GammaRamp& first, const GammaRamp& second)
    {
        return m_mutter->onScreen(0) == first && m_mutter->onScreen(1) == second;
    }
    bool guardianGone() const { return ::kill(m_guardian, 0) != 0; }
    std::filesystem::path rampsFile() const { return m_runtime.path() / "quilo" / "gamma-mutter.ramps"; }

    DBusTestBus m_bus;
    TempDir m_runtime;
    std::unique_ptr<FakeMutter> m_mutter;
    QProcess m_helper;
    pid_t m_guardian = -1;
};

TEST_F(MutterCrashSafetyTest, AKilledQuiloHasMuttersTablesPutBackByTheGuardian)
{
    EXPECT_TRUE(std::filesystem::exists(rampsFile()));
    const std::size_t installsBefore = m_mutter->installs().size();

    const auto killed = std::chrono::steady_clock::now();
    m_helper.kill();
    ASSERT_TRUE(m_helper.waitForFinished(waitMs));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return showsOnBoth(FakeMutter::identity(1024), FakeMutter::identity(256)); }, waitMs));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - killed).count();
    RecordProperty("restore_seconds", std::to_string(seconds));
    std::printf("Mutter's tables restored %.3f s after SIGKILL\n", seconds);
    EXPECT_EQ(m_mutter->installs().size(), installsBefore + 2) << "one restore per CRTC";
    EXPECT_EQ(m_mutter->installs().back().serial, m_mutter->serial());

    ASSERT_TRUE(QTest::qWaitFor([&] { return guardianGone(); }, waitMs));
    EXPECT_FALSE(std::filesystem::exists(rampsFile()));
}

TEST_F(MutterCrashSafetyTest, ASerialThatMovedOnMeanwhileIsTheOneTheGuardianUses)
{
    m_mutter->bumpSerial();
    m_helper.kill();
    ASSERT_TRUE(m_helper.waitForFinished(waitMs));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return showsOnBoth(FakeMutter::identity(1024), FakeMutter::identity(256)); }, waitMs));
    EXPECT_EQ(m_mutter->installs().back().serial, m_mutter->serial());
}

TEST_F(MutterCrashSafetyTest, ACleanQuitRestoresItselfAndTheGuardianLeavesWithoutAWord)
{
    m_helper.terminate();
    ASSERT_TRUE(m_helper.waitForFinished(waitMs));
    EXPECT_EQ(m_helper.exitCode(), 0);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return showsOnBoth(FakeMutter::identity(1024), FakeMutter::identity(256)); }, waitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return guardianGone(); }, waitMs));
    QTest::qWait(100);
    const std::size_t installs = m_mutter->installs().size();
    EXPECT_EQ(installs, 4u) << "two tables of ours, then Quilo's own two restores";
    QTest::qWait(200);
    EXPECT_EQ(m_mutter->installs().size(), installs) << "the guardian restored too";
    EXPECT_FALSE(std::filesystem::exists(rampsFile()));
}

TEST_F(MutterCrashSafetyTest, WhenQuiloAndTheGuardianDieTogetherTheNextStartPutsMuttersTablesBack)
{
    // Both killed at once (a killed process group, the out-of-memory killer): the screens stay
    // dimmed and the saved calibration stays in its file.
    ::kill(m_guardian, SIGKILL);
    m_helper.kill();
    ASSERT_TRUE(m_helper.waitForFinished(waitMs));
    // The guardian is the stand-in's child: gone once the stand-in's end lets it be reaped.
    ASSERT_TRUE(QTest::qWaitFor([&] { return guardianGone(); }, waitMs));
    QTest::qWait(200);
    ASSERT_TRUE(showsOnBoth(dimmedTo(0.3f, 1024), dimmedTo(0.3f, 256)));
    ASSERT_TRUE(std::filesystem::exists(rampsFile()));

    // The next start takes the saved tables, not the dimmed ones on screen, as Mutter's own:
    // its clean quit leaves the screens as they were before the first run.
    startStandIn();
    m_helper.terminate();
    ASSERT_TRUE(m_helper.waitForFinished(waitMs));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return showsOnBoth(FakeMutter::identity(1024), FakeMutter::identity(256)); }, waitMs))
        << "the dead run's dimmed tables were taken for Mutter's";
    ASSERT_TRUE(QTest::qWaitFor([&] { return guardianGone(); }, waitMs));
    EXPECT_FALSE(std::filesystem::exists(rampsFile()));
}

} // namespace
} // namespace quilo

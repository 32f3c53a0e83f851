// SPDX-License-Identifier: GPL-3.0-or-later
// One owner of the screens, whatever the starts, hangs and kills around it: the real quilo on a
// private Xorg and bus, with the ramps and the saved-ramps file read back after each sequence.
#include "E2eFixture.h"

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

namespace quilo::test {
namespace {

namespace fs = std::filesystem;

// Generous: these only stop a hung run, they measure nothing.
constexpr double exitDeadline = 30;

const std::vector<std::string> dimmedSettings{
    "unifiedBrightness=0.5",
    "autoWarmthEnabled=false",
    "warmthLevel=0.5",
    "isFirstLaunch=false",
};
constexpr double dimmedBrightness = 0.5;
constexpr double dimmedWarmth = 0.5;

class InstanceTest : public E2eFixture {
protected:
    bool rampsFileExists() const
    {
        const fs::path folder = runtimeDirectory() / "quilo";
        if (!fs::exists(folder))
            return false;
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.path().extension() == ".ramps")
                return true;
        }
        return false;
    }

    // A calibration no start could mistake for a linear ramp.
    std::vector<GammaRamp> calibrate()
    {
        auto ramps = currentRamps();
        for (auto& ramp : ramps) {
            for (std::size_t i = 0; i < ramp.size(); ++i) {
                const auto v = static_cast<std::uint16_t>(i * 65535 / (ramp.size() - 1) * 9 / 10);
                ramp.red[i] = ramp.green[i] = ramp.blue[i] = v;
            }
        }
        setRamps(ramps);
        return currentRamps();
    }
};

// Ten starts at the same instant, three times over: one survives and owns the screens; every
// other start hands over and exits 0 (no abort) without touching a ramp or the saved file; when
// the survivor is killed its guardian puts the calibration back.
TEST_F(InstanceTest, SimultaneousStartsLeaveOneOwnerWithItsDimming)
{
    writeSettings(dimmedSettings);
    const auto calibration = calibrate();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<QuiloProcess*> starts;
        for (int i = 0; i < 10; ++i)
            starts.push_back(&startQuilo("r" + std::to_string(round) + "-" + std::to_string(i)));
        std::vector<QuiloProcess*> running;
        ASSERT_TRUE(waitUntil(
            [&] {
                running.clear();
                for (auto* start : starts) {
                    if (start->isRunning())
                        running.push_back(start);
                }
                return running.size() <= 1;
            },
            exitDeadline));
        ASSERT_EQ(running.size(), 1u);
        QuiloProcess& survivor = *running.front();
        for (auto* start : starts) {
            if (start == &survivor)
                continue;
            EXPECT_TRUE(exitedWith(start->status(), 0)) << start->describeStatus() << "\n"
                                                        << start->standardError();
        }
        ASSERT_TRUE(waitForControlInterface(survivor));
        ASSERT_TRUE(
            waitForRamps(expectedOnOutputs(dimmedBrightness, dimmedWarmth, calibration), 1, survivor));
        EXPECT_TRUE(rampsFileExists());

        survivor.signal(SIGKILL);
        ASSERT_TRUE(survivor.waitForExit(exitDeadline));
        ASSERT_TRUE(waitUntil([&] { return !rampsFileExists(); }, exitDeadline))
            << "the guardian left the file";
        const auto after = currentRamps();
        for (std::size_t i = 0; i < testOutputs.size(); ++i)
            EXPECT_TRUE(rampsMatch(after[i], calibration[i], 0)) << testOutputs[i];
    }
}

// A Quilo that stops answering (SIGSTOP) keeps the screens: a second start says so with its PID
// and exits non-zero without touching them. When the stopped one is killed later, its guardian
// restores the calibration, and the next start dims from that calibration, not from the dimmed
// ramps.
TEST_F(InstanceTest, AHungInstanceIsReportedAndKeepsTheScreens)
{
    writeSettings(dimmedSettings);
    const auto calibration = calibrate();
    const auto dimmed = expectedOnOutputs(dimmedBrightness, dimmedWarmth, calibration);
    auto& first = startQuilo("first");
    ASSERT_TRUE(waitForControlInterface(first));
    ASSERT_TRUE(waitForRamps(dimmed, 1, first));
    first.signal(SIGSTOP);

    auto& second = startQuilo("second");
    ASSERT_TRUE(second.waitForExit(exitDeadline)) << "the second start kept running";
    EXPECT_TRUE(exitedWith(second.status(), 1)) << second.describeStatus();
    const std::string message = second.standardError();
    EXPECT_NE(message.find("running but not responding"), std::string::npos) << message;
    EXPECT_NE(message.find("PID " + std::to_string(first.pid())), std::string::npos) << message;
    const auto during = currentRamps();
    for (std::size_t i = 0; i < testOutputs.size(); ++i)
        EXPECT_TRUE(rampsMatch(during[i], dimmed[i], 1)) << testOutputs[i];
    EXPECT_TRUE(rampsFileExists());

    first.signal(SIGKILL);
    ASSERT_TRUE(first.waitForExit(exitDeadline));
    ASSERT_TRUE(waitUntil([&] { return !rampsFileExists(); }, exitDeadline));
    const auto restored = currentRamps();
    for (std::size_t i = 0; i < testOutputs.size(); ++i)
        EXPECT_TRUE(rampsMatch(restored[i], calibration[i], 0)) << testOutputs[i];

    auto& third = startQuilo("third");
    ASSERT_TRUE(waitForControlInterface(third));
    ASSERT_TRUE(waitForRamps(dimmed, 1, third));
    third.signal(SIGTERM);
    ASSERT_TRUE(third.waitForExit(exitDeadline));
    const auto atEnd = currentRamps();
    for (std::size_t i = 0; i < testOutputs.size(); ++i)
        EXPECT_TRUE(rampsMatch(atEnd[i], calibration[i], 0)) << testOutputs[i];
}

// A settings file of random bytes far larger than any real one: Quilo starts on the defaults,
// and what it writes is a small sound file; the original is set aside whole.
TEST_F(InstanceTest, AHugeDamagedSettingsFileIsSetAsideNotCarriedOver)
{
    std::string junk(8 * 1024 * 1024, '\0');
    std::mt19937 random(7);
    for (char& c : junk)
        c = static_cast<char>(random());
    // Lines of key=value pairs among the noise, which a lenient parser would keep.
    for (std::size_t at = 0; at + 16 < junk.size(); at += 4096)
        junk.replace(at, 14, "\njunk=garbage\n");
    std::ofstream(settingsPath(), std::ios::binary) << junk;

    auto& quilo = startQuilo();
    ASSERT_TRUE(waitForControlInterface(quilo));
    EXPECT_EQ(setControlProperty(QStringLiteral("Brightness"), 0.4), QString());
    EXPECT_EQ(callControl(QStringLiteral("Quit")), QString());
    ASSERT_TRUE(quilo.waitForExit(exitDeadline));
    EXPECT_TRUE(exitedWith(quilo.status(), 0)) << quilo.describeStatus();
    EXPECT_LT(fs::file_size(settingsPath()), 4096u);
    EXPECT_EQ(fs::file_size(settingsPath().string() + ".damaged"), junk.size());
    EXPECT_FALSE(settingOnDisk(QStringLiteral("junk")).isValid());
    EXPECT_EQ(settingOnDisk(QStringLiteral("unifiedBrightness")).toDouble(), 0.4);
}

// Losing the X server is a failure, not a normal end.
// An exit, not a crash, and the change made just before is on disk.
TEST_F(InstanceTest, LosingTheXServerExitsNonZeroAndKeepsTheLastChange)
{
    writeSettings(dimmedSettings);
    const auto calibration = currentRamps();
    auto& quilo = startQuilo();
    ASSERT_TRUE(waitForControlInterface(quilo));
    ASSERT_EQ(setControlProperty(QStringLiteral("Brightness"), 0.42).toStdString(), "");
    // On screen, so in use, and on disk only within the file's write delay (a second).
    ASSERT_TRUE(waitForRamps(expectedOnOutputs(0.42, dimmedWarmth, calibration), 1, quilo));
    stopXServer();
    ASSERT_TRUE(quilo.waitForExit(exitDeadline));
    ASSERT_TRUE(quilo.status());
    EXPECT_TRUE(WIFEXITED(*quilo.status()) && WEXITSTATUS(*quilo.status()) != 0) << quilo.describeStatus();
    EXPECT_DOUBLE_EQ(settingOnDisk(QStringLiteral("unifiedBrightness")).toDouble(), 0.42);
}

// A runtime folder that is a link (planted or not) is refused for the saved ramps, and the one
// line says that crash safety is off.
TEST_F(InstanceTest, ALinkedRuntimeFolderIsRefusedAndSaidOnce)
{
    writeSettings(dimmedSettings);
    const fs::path elsewhere = runtimeDirectory() / "elsewhere";
    fs::create_directories(elsewhere);
    fs::permissions(elsewhere, fs::perms::owner_all);
    fs::create_directory_symlink(elsewhere, runtimeDirectory() / "quilo");
    auto& quilo = startQuilo();
    ASSERT_TRUE(waitForControlInterface(quilo));
    ASSERT_TRUE(waitForRamps(expectedOnOutputs(dimmedBrightness, dimmedWarmth, currentRamps()), 1, quilo));
    EXPECT_TRUE(fs::is_empty(elsewhere));
    quilo.signal(SIGTERM);
    ASSERT_TRUE(quilo.waitForExit(exitDeadline));
    const std::string message = quilo.standardError();
    const std::string said = "is a symbolic link, which is not followed";
    const auto first = message.find(said);
    EXPECT_NE(first, std::string::npos) << message;
    EXPECT_EQ(message.find(said, first + 1), std::string::npos) << "said more than once:\n" << message;
    EXPECT_NE(message.find("cannot be put back if Quilo crashes"), std::string::npos) << message;
}

} // namespace
} // namespace quilo::test

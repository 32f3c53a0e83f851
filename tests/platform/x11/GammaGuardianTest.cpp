// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/x11/GammaGuardian.h"

#include "base/VirtualRunLoop.h"
#include "platform/x11/RampProbe.h"
#include "platform/x11/SavedRampsFile.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11DisplayServer.h"
#include "platform/x11/XorgFixture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

namespace quilo {
namespace {

using test::linearRamp;
using test::RampProbe;
using Clock = std::chrono::steady_clock;

// Waits for a condition the system brings about on its own (another process acting); the
// deadline is only there so that a broken build fails instead of hanging.
bool eventually(const std::function<bool()>& condition)
{
    // A steady clock, so that setting the system time cannot stretch or cut the wait. The
    // condition is tried before the deadline is looked at, so one that already holds returns
    // without sleeping.
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Polls with WNOHANG, so a process that never ends costs the deadline and not a hang. ECHILD
// counts as success: there is no such child left to wait for, for example because it was collected
// earlier.
bool reap(pid_t pid)
{
    return eventually([pid] {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        return r == pid || (r < 0 && errno == ECHILD);
    });
}

// The stand-in for Quilo, started with its standard input and output on pipes.
struct DimmedQuilo {
    pid_t pid = -1;
    // Stays -1 when no ready line could be read, which is why the tests first assert that it is
    // above 0.
    pid_t guardian = -1;
    int input = -1; // closing it asks for a clean quit
};

// Watches the ramps through a probe of its own, independent of the code under test, and keeps the
// pid of each process it starts so that TearDown() can clear up after a test that stopped halfway.
class GammaGuardianTest : public test::XorgFixture {
protected:
    void SetUp() override
    {
        XorgFixture::SetUp();
        // A skip or failure in the base class only leaves that function, so this one has to return
        // by itself before it uses a server that may not be there.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The guardian outlives the stand-in it watches; as the subreaper this test process can
        // reap it (and so tell that it has finished) once the stand-in is gone.
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        probe = std::make_unique<RampProbe>(displayName());
        ASSERT_TRUE(probe->isOpen());
        for (const char* name : {"DUMMY0", "DUMMY1", "DUMMY2"})
            crtcs.push_back(probe->crtcOf(name));
        rampsFile = runtime.path() / "quilo" / SavedRampsFile::fileNameFor(displayName());
    }
    void TearDown() override
    {
        for (pid_t pid : started) {
            // Only a child that is still running gives 0. For one already collected waitpid fails
            // and no signal is sent, so a process that has since been given the same number is not
            // hit.
            if (::waitpid(pid, nullptr, WNOHANG) == 0) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        }
        // The probe is closed before the base class begins its own tear-down.
        probe.reset();
        XorgFixture::TearDown();
    }

    // Starts the helper and blocks until it has printed one line or closed its output. A line
    // "ready 1234" sets guardian to 1234.
    DimmedQuilo startDimmed(float gain)
    {
        DimmedQuilo q;
        // Close-on-exec keeps these descriptors out of the helper, while the dup2 copies on 0 and
        // 1 survive the exec. If the helper inherited the writing end of its own input, closing it
        // here would never show up as end of file.
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
            return q;
        const std::string gainText = std::to_string(gain);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            const char* argv[] = {QUILO_DIM_HELPER,          displayName().c_str(), runtime.path().c_str(),
                                  QUILO_GUARDIAN_EXECUTABLE, gainText.c_str(),      nullptr};
            ::execv(QUILO_DIM_HELPER, const_cast<char* const*>(argv));
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        q.pid = pid;
        q.input = in[1];
        started.push_back(pid);
        std::string line;
        char c;
        // Also ends when the helper dies without printing. That needs this process's copy of the
        // writing end to be closed, as it was above; otherwise the read would wait forever.
        while (::read(out[0], &c, 1) == 1 && c != '\n')
            line += c;
        ::close(out[0]);
        if (std::sscanf(line.c_str(), "ready %d", &q.guardian) == 1 && q.guardian > 0)
            started.push_back(q.guardian);
        return q;
    }

    bool allOriginal() const
    {
        for (auto crtc : crtcs) {
            if (probe->ramp(crtc) != linearRamp(256))
                return false;
        }
        return true;
    }
    bool allDimmed() const
    {
        for (auto crtc : crtcs) {
            const auto r = probe->ramp(crtc);
            // An undimmed ramp ends at 65535. Scaled by 0.5 that is about 32768 and by 0.3 about
            // 19661, both under 40000; a gain above roughly 0.61 would not count as dimmed here.
            if (r.size() != 256 || r.red[255] > 40000)
                return false;
        }
        return true;
    }

    test::TempDir runtime;
    std::unique_ptr<RampProbe> probe;
    std::vector<std::uint32_t> crtcs;
    std::filesystem::path rampsFile;
    std::vector<pid_t> started;
};

TEST_F(GammaGuardianTest, WhileDimmedTheCalibrationIsSavedPrivatelyAndACleanQuitTidiesUp)
{
    const DimmedQuilo q = startDimmed(0.5f);
    ASSERT_GT(q.guardian, 0) << "the stand-in did not start its guardian";
    ASSERT_TRUE(allDimmed());

    struct stat st {};
    ASSERT_EQ(::stat(rampsFile.c_str(), &st), 0);
    // The mask keeps the setuid, setgid and sticky bits as well as the permissions, so a stray one
    // of those fails too.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_EQ(::stat(rampsFile.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    // The screens are dimmed at this moment, so linear ramps in the file show that it holds the
    // state from before the dimming.
    const auto saved = SavedRampsFile(rampsFile).load();
    ASSERT_TRUE(saved);
    for (auto crtc : crtcs)
        EXPECT_EQ(saved->at(crtc), linearRamp(256));

    ::close(q.input);
    ASSERT_TRUE(reap(q.pid));
    EXPECT_TRUE(allOriginal());
    EXPECT_FALSE(std::filesystem::exists(rampsFile));
    // The guardian left when told goodbye (its parent reaped it).
    EXPECT_TRUE(eventually([&] { return ::kill(q.guardian, 0) != 0; }));
}

TEST_F(GammaGuardianTest, AKilledQuiloHasItsScreensRestoredByTheGuardian)
{
    const DimmedQuilo q = startDimmed(0.3f);
    ASSERT_GT(q.guardian, 0);
    ASSERT_TRUE(allDimmed());

    // Taken before the signal, so the time covers the kill as well as the restore. It is recorded
    // and printed, not held to a limit.
    const auto killed = Clock::now();
    ASSERT_EQ(::kill(q.pid, SIGKILL), 0);
    ASSERT_TRUE(reap(q.pid));
    EXPECT_TRUE(eventually([&] { return allOriginal(); }));
    const double seconds = std::chrono::duration<double>(Clock::now() - killed).count();
    RecordProperty("restore_seconds", std::to_string(seconds));
    std::printf("ramps restored %.3f s after SIGKILL\n", seconds);

    // Waits for the guardian to finish, so that the file check does not run while it is still
    // tidying up.
    ASSERT_TRUE(reap(q.guardian));
    EXPECT_FALSE(std::filesystem::exists(rampsFile))
        << "a restored calibration must not look like an unclean exit";
}

TEST_F(GammaGuardianTest, AfterQuiloAndItsGuardianWereKilledTheNextStartRestoresTheRealCalibration)
{
    const DimmedQuilo q = startDimmed(0.3f);
    ASSERT_GT(q.guardian, 0);
    ASSERT_EQ(::kill(q.guardian, SIGKILL), 0);
    ASSERT_EQ(::kill(q.pid, SIGKILL), 0);
    ASSERT_TRUE(reap(q.pid));
    ASSERT_TRUE(reap(q.guardian));
    ASSERT_TRUE(allDimmed()) << "nobody was left to restore";
    ASSERT_TRUE(std::filesystem::exists(rampsFile));

    VirtualRunLoop loop;
    X11Connection connection(loop, displayName());
    {
        // The inner scope destroys the server before the final checks, and before the connection
        // and loop it was given.
        X11DisplayServer next(connection, loop,
                              X11DisplayServer::Options{runtime.path(), QUILO_GUARDIAN_EXECUTABLE, false});
        // Dimmed screens are being looked after again before anything else happens.
        EXPECT_GT(next.guardianPid(), 0);
        // A dimming and its restore, as one session of the new start.
        const auto t = test::scaledTable(0.8f);
        // Only DUMMY0 is dimmed here, yet all three screens must end up linear, because the killed
        // session left all three dimmed.
        ASSERT_EQ(next.setTransferTables(probe->output("DUMMY0"), t, t, t), status::success);
        next.restoreCalibration();
        EXPECT_TRUE(allOriginal()) << "the dimmed ramps on screen were taken for the calibration";
        next.shutdown();
    }
    EXPECT_TRUE(allOriginal());
    EXPECT_FALSE(std::filesystem::exists(rampsFile));
}

// The guardian on its own: a file it cannot use is removed without touching any screen.
TEST_F(GammaGuardianTest, AGuardianWithAnUnreadableFileTouchesNothing)
{
    std::filesystem::create_directories(rampsFile.parent_path());
    {
        std::FILE* f = std::fopen(rampsFile.c_str(), "w");
        std::fputs("not ramps", f);
        std::fclose(f);
    }
    probe->setRamp(crtcs[0], test::linearRamp(256));
    // One entry is changed so that this ramp differs from the linear one. A guardian that simply
    // reset the screens to linear would be caught by the comparison at the end.
    GammaRamp custom = linearRamp(256);
    custom.red[10] = 7;
    probe->setRamp(crtcs[1], custom);
    {
        GammaGuardian guardian;
        ASSERT_TRUE(guardian.start(QUILO_GUARDIAN_EXECUTABLE, displayName(), rampsFile));
        // The guardian object is gone by the time its process is reaped, so the pid is kept here.
        started.push_back(guardian.pid());
        // Destroying it without goodbye is the unclean end.
    }
    ASSERT_TRUE(reap(started.back()));
    EXPECT_FALSE(std::filesystem::exists(rampsFile));
    EXPECT_EQ(probe->ramp(crtcs[1]), custom);
}

} // namespace
} // namespace quilo

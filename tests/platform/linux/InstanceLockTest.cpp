// SPDX-License-Identifier: GPL-3.0-or-later
// The single-instance lock on the real file system. flock(2) locks belong to an open file, so a
// second InstanceLock in the same process competes exactly as a second Quilo would.
#include "platform/linux/InstanceLock.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/wait.h>
#include <unistd.h>

namespace quilo {
namespace {

namespace fs = std::filesystem;

TEST(InstanceLockTest, OneHolderAtATimeAndTheLockEndsWithIt)
{
    test::TempDir dir;
    const fs::path path = dir.path() / "quilo.lock";
    auto first = std::make_unique<InstanceLock>(path);
    ASSERT_EQ(first->tryAcquire(), InstanceLock::State::owned);
    EXPECT_GE(first->fd(), 0);
    EXPECT_EQ(first->tryAcquire(), InstanceLock::State::owned);

    InstanceLock second(path);
    EXPECT_EQ(second.tryAcquire(), InstanceLock::State::heldElsewhere);
    EXPECT_EQ(second.fd(), -1);
    EXPECT_EQ(second.holder(), ::getpid());

    first.reset();
    EXPECT_EQ(second.tryAcquire(), InstanceLock::State::owned);
}

// A process that dies holding the lock (SIGKILL: nothing of its own runs) releases it.
TEST(InstanceLockTest, AKilledHolderReleasesIt)
{
    test::TempDir dir;
    const fs::path path = dir.path() / "quilo.lock";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        InstanceLock lock(path);
        const char state = lock.tryAcquire() == InstanceLock::State::owned ? 'y' : 'n';
        (void)!::write(ready[1], &state, 1);
        ::pause();
        ::_exit(0);
    }
    char state = 0;
    ASSERT_EQ(::read(ready[0], &state, 1), 1);
    ASSERT_EQ(state, 'y');
    InstanceLock lock(path);
    EXPECT_EQ(lock.tryAcquire(), InstanceLock::State::heldElsewhere);
    EXPECT_EQ(lock.holder(), child);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(lock.tryAcquire(), InstanceLock::State::owned);
    EXPECT_EQ(lock.holder(), ::getpid());
    ::close(ready[0]);
    ::close(ready[1]);
}

// A link planted where the lock file goes is not followed: nothing is created or truncated
// elsewhere, and the lock says it cannot be had.
TEST(InstanceLockTest, APlantedLinkIsNotFollowed)
{
    test::TempDir dir;
    const fs::path victim = dir.path() / "victim";
    std::ofstream(victim) << "keep me\n";
    fs::create_symlink(victim, dir.path() / "quilo.lock");
    InstanceLock lock(dir.path() / "quilo.lock");
    EXPECT_EQ(lock.tryAcquire(), InstanceLock::State::unavailable);
    EXPECT_FALSE(lock.problem().empty());
    std::ifstream in(victim);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "keep me");
}

TEST(InstanceLockTest, LivesInTheRuntimeFolderOrElseTheConfigurationFolder)
{
    test::TempDir dir;
    const fs::path runtime = dir.path() / "runtime";
    fs::create_directories(runtime);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
    EXPECT_EQ(InstanceLock::defaultPath(), runtime / "quilo.lock");
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(InstanceLock::defaultPath(), dir.path() / "config" / "quilo" / "quilo.lock");
    EXPECT_EQ(fs::status(dir.path() / "config" / "quilo").permissions() & fs::perms::all,
              fs::perms::owner_all);
}

} // namespace
} // namespace quilo

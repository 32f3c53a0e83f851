// SPDX-License-Identifier: GPL-3.0-or-later
// quilo as installed: a DESTDIR copy of the install rules, started from its bin folder, finds
// the guardian in the libexec folder of the same tree (there is none beside it there).
#include "E2eFixture.h"
#include "ManagedWindows.h"

#include <unistd.h>

#include <fstream>

namespace quilo::test {
namespace {

namespace fs = std::filesystem;

// The guardian quilo started: its child whose program is `executable`.
bool hasChildRunning(pid_t parent, const fs::path& executable)
{
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        std::ifstream stat(entry.path() / "stat");
        std::string pid, name, state;
        pid_t ppid = 0;
        // "pid (comm) state ppid ...": the name is short and has no spaces for our programs.
        if (!(stat >> pid >> name >> state >> ppid) || ppid != parent)
            continue;
        std::error_code ignored;
        if (fs::equivalent(fs::read_symlink(entry.path() / "exe", ignored), executable, ignored))
            return true;
    }
    return false;
}

class InstalledTreeTest : public E2eFixture {};

TEST_F(InstalledTreeTest, InstalledQuiloFindsItsGuardianAndItsWindows)
{
    TempDir root;
    const std::string install = "DESTDIR='" + root.path().string() + "' '" CMAKE_COMMAND "' --install '" +
                                std::string(QUILO_BUILD_DIR) + "' >/dev/null";
    ASSERT_EQ(std::system(install.c_str()), 0) << install;
    const fs::path quilo = root.path() / fs::path(QUILO_INSTALL_BINDIR).relative_path() / "quilo";
    const fs::path guardian =
        root.path() / fs::path(QUILO_INSTALL_LIBEXECDIR).relative_path() / "quilo" / "quilo-guardian";
    ASSERT_TRUE(fs::exists(quilo));
    ASSERT_TRUE(fs::exists(guardian));
    ASSERT_FALSE(fs::exists(quilo.parent_path() / "quilo-guardian"));

    // A dimmed start changes the ramps at once, which is when the guardian starts.
    writeSettings({"unifiedBrightness=0.5", "isFirstLaunch=false"});
    ASSERT_TRUE(startTrayHost().ownsName());
    auto& process = startQuilo(environment(), "installed", quilo.string());
    ASSERT_TRUE(waitForControlInterface(process)) << process.standardError();

    EXPECT_TRUE(waitUntil([&] { return hasChildRunning(process.pid(), guardian); }))
        << "no " << guardian << " child of the installed quilo\n"
        << process.standardError();

    // Its windows come from the views module in the libdir's quilo folder.
    EXPECT_EQ(callControl(QStringLiteral("OpenPopover")), QString());
    EXPECT_TRUE(waitUntil([&] { return !ManagedWindows::mappedOf(displayName(), process.pid()).empty(); }))
        << "the installed quilo opened no popover\n"
        << process.standardError();
    EXPECT_EQ(process.standardError().find("cannot open"), std::string::npos) << process.standardError();
}

} // namespace
} // namespace quilo::test

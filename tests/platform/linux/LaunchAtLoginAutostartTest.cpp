// SPDX-License-Identifier: GPL-3.0-or-later
// The login-item service over the real autostart entry in a temporary configuration folder.
#include "core/LaunchAtLoginService.h"
#include "platform/linux/XdgAutostart.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace quilo {
namespace {

namespace fs = std::filesystem;

class LaunchAtLoginAutostartTest : public ::testing::Test {
protected:
    fs::path entryPath() const { return config.path() / "autostart" / "quilo.desktop"; }
    XdgAutostart autostart() const
    {
        return XdgAutostart(QStringLiteral("/usr/bin/quilo"), QString::fromStdString(config.path().string()));
    }

    test::TempDir config;
};

TEST_F(LaunchAtLoginAutostartTest, TheEntryWrittenNowIsReadAtTheNextStart)
{
    XdgAutostart items = autostart();
    LaunchAtLoginService service(items);
    EXPECT_FALSE(service.isEnabled.get());

    service.enable();
    EXPECT_TRUE(service.isEnabled.get());
    EXPECT_TRUE(fs::is_regular_file(entryPath()));
    XdgAutostart nextStart = autostart();
    EXPECT_TRUE(LaunchAtLoginService(nextStart).isEnabled.get());

    service.disable();
    EXPECT_FALSE(service.isEnabled.get());
    EXPECT_FALSE(fs::exists(entryPath()));
}

TEST_F(LaunchAtLoginAutostartTest, AFolderThatCannotHoldTheEntryLeavesTheToggleWhereItWas)
{
    // A plain file where the autostart folder belongs: nothing can be written beneath it.
    std::ofstream(config.path() / "autostart") << "not a folder";
    XdgAutostart items = autostart();
    LaunchAtLoginService service(items);

    ::testing::internal::CaptureStdout();
    service.enable();
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_FALSE(service.isEnabled.get());
    EXPECT_EQ(printed.rfind("Failed to enable launch at login: Could not create the folder ", 0), 0u)
        << printed;
}

TEST_F(LaunchAtLoginAutostartTest, AnEntryThatCannotBeRemovedStaysOn)
{
    XdgAutostart items = autostart();
    LaunchAtLoginService service(items);
    service.enable();
    // A non-empty folder in the entry's place cannot be removed as a file.
    fs::remove(entryPath());
    fs::create_directories(entryPath());
    std::ofstream(entryPath() / "keep") << "x";

    ::testing::internal::CaptureStdout();
    service.disable();
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(service.isEnabled.get());
    EXPECT_EQ(printed.rfind("Failed to disable launch at login: Could not remove ", 0), 0u) << printed;
}

} // namespace
} // namespace quilo

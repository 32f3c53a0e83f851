// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/LaunchAtLoginService.h"
#include "platform/sim/SimLoginItems.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quilo {
namespace {

TEST(LaunchAtLoginService, OnlyAnEnabledRecordReadsAsEnabled)
{
    const struct {
        LoginItemStatus status;
        bool enabled;
    } cases[] = {
        {LoginItemStatus::enabled, true},
        {LoginItemStatus::notRegistered, false},
        {LoginItemStatus::requiresApproval, false},
        {LoginItemStatus::notFound, false},
    };
    for (const auto& c : cases) {
        SimLoginItems items;
        items.setStatus(c.status);
        LaunchAtLoginService service(items);
        EXPECT_EQ(service.isEnabled.get(), c.enabled) << static_cast<int>(c.status);
        EXPECT_EQ(items.statusReads(), 1);
    }
}

TEST(LaunchAtLoginService, EnableAndDisableFollowTheOutcome)
{
    SimLoginItems items;
    LaunchAtLoginService service(items);
    std::vector<bool> published;
    Subscription watch = service.isEnabled.changes([&](const bool& value) { published.push_back(value); });

    service.enable();
    EXPECT_TRUE(service.isEnabled.get());
    service.disable();
    EXPECT_FALSE(service.isEnabled.get());

    EXPECT_EQ(published, (std::vector<bool>{true, false}));
    EXPECT_EQ(items.registerCalls(), 1);
    EXPECT_EQ(items.unregisterCalls(), 1);
    EXPECT_EQ(items.statusReads(), 1); // never read again after creation
}

TEST(LaunchAtLoginService, AFailurePrintsItsLineAndKeepsTheValue)
{
    SimLoginItems items;
    LaunchAtLoginService service(items);
    items.setRegisterError(PlatformError{.description = "no room", .code = 28});

    ::testing::internal::CaptureStdout();
    service.enable();
    std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_FALSE(service.isEnabled.get());
    EXPECT_EQ(printed, "Failed to enable launch at login: no room\n");

    items.setRegisterError(std::nullopt);
    service.enable();
    items.setUnregisterError(PlatformError{.description = "read-only", .code = 30});
    ::testing::internal::CaptureStdout();
    service.disable();
    printed = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(service.isEnabled.get());
    EXPECT_EQ(printed, "Failed to disable launch at login: read-only\n");
}

TEST(LaunchAtLoginService, ARecordRemovedElsewhereShowsAsOnUntilTheNextStart)
{
    SimLoginItems items;
    items.setStatus(LoginItemStatus::enabled);
    LaunchAtLoginService service(items);
    items.setStatus(LoginItemStatus::notRegistered);
    EXPECT_TRUE(service.isEnabled.get());
    EXPECT_FALSE(LaunchAtLoginService(items).isEnabled.get());
}

} // namespace
} // namespace quilo

// SPDX-License-Identifier: GPL-3.0-or-later
// The WM_CLASS (and Wayland app_id) of the meeting applications' Linux builds maps to the
// identifiers the meeting detector knows; every other application keeps an identifier of its own.
#include "platform/common/AppAlias.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

namespace quilo {
namespace {

struct AliasCase {
    const char* instance;
    const char* windowClass;
    std::optional<std::string> identifier;
};

class AppAliasTest : public testing::TestWithParam<AliasCase> {};

TEST_P(AppAliasTest, MapsWindowClassToApplicationIdentifier)
{
    const auto& c = GetParam();
    EXPECT_EQ(AppAlias::applicationIdentifier(c.instance, c.windowClass), c.identifier)
        << "WM_CLASS \"" << c.instance << "\", \"" << c.windowClass << "\"";
}

INSTANTIATE_TEST_SUITE_P(
    Table, AppAliasTest,
    testing::Values(
        // The known applications as their Linux builds name themselves.
        AliasCase{"zoom", "zoom", "us.zoom.xos"}, AliasCase{"zoom ", "zoom ", "us.zoom.xos"},
        AliasCase{"google-chrome", "Google-chrome", "com.google.Chrome"},
        // A Chrome app window keeps the browser's class under its own instance name.
        AliasCase{"crx_abcdefgh", "Google-chrome", "com.google.Chrome"},
        AliasCase{"microsoft teams - preview", "Microsoft Teams - Preview", "com.microsoft.teams"},
        AliasCase{"teams-for-linux", "teams-for-linux", "com.microsoft.teams2"},
        AliasCase{"CiscoCollabHost", "CiscoCollabHost", "com.cisco.webexmeetingsapp"},
        AliasCase{"skype", "Skype", "com.skype.skype"},
        AliasCase{"slack", "Slack", "com.tinyspeck.slackmacgap"},
        AliasCase{"discord", "discord", "com.discord.Discord"},
        // Wayland app_ids (passed as both names): native clients and Flatpaks.
        AliasCase{"Slack", "Slack", "com.tinyspeck.slackmacgap"},
        AliasCase{"us.zoom.Zoom", "us.zoom.Zoom", "us.zoom.xos"},
        AliasCase{"com.google.Chrome", "com.google.Chrome", "com.google.Chrome"},
        AliasCase{"com.github.IsmaelMartinez.teams_for_linux", "com.github.IsmaelMartinez.teams_for_linux",
                  "com.microsoft.teams2"},
        AliasCase{"com.skype.Client", "com.skype.Client", "com.skype.skype"},
        AliasCase{"com.slack.Slack", "com.slack.Slack", "com.tinyspeck.slackmacgap"},
        AliasCase{"com.discordapp.Discord", "com.discordapp.Discord", "com.discord.Discord"},
        AliasCase{"org.gnome.Terminal", "org.gnome.Terminal", "org.gnome.Terminal"},
        // Only whole names match: a longer or related name is another application.
        AliasCase{"zoomer", "Zoomer", "Zoomer"}, AliasCase{"chromium", "Chromium", "Chromium"},
        AliasCase{"google-chrome-beta", "Google-chrome-beta", "Google-chrome-beta"},
        // Unknown applications are known by their class, or their instance without one.
        AliasCase{"xterm", "XTerm", "XTerm"}, AliasCase{"gedit", "", "gedit"},
        AliasCase{"", "", std::nullopt}, AliasCase{"  ", " ", std::nullopt},
        // A class written in Latin-1 becomes UTF-8 text.
        AliasCase{"caf\xe9", "Caf\xe9", "Caf\xc3\xa9"}));

TEST(AppAliasTableTest, CoversEveryMeetingApplicationWithALinuxBuildAndEachClassOnce)
{
    std::set<std::string_view> classes;
    std::set<std::string_view> identifiers;
    for (const auto& entry : AppAlias::table()) {
        EXPECT_TRUE(classes.insert(entry.windowClass).second) << entry.windowClass;
        for (char ch : entry.windowClass)
            EXPECT_FALSE(ch >= 'A' && ch <= 'Z') << "matched in lower case: " << entry.windowClass;
        identifiers.insert(entry.bundleIdentifier);
    }
    const std::set<std::string_view> meetingApplications{"us.zoom.xos",
                                                         "com.google.Chrome",
                                                         "com.microsoft.teams",
                                                         "com.microsoft.teams2",
                                                         "com.cisco.webexmeetingsapp",
                                                         "com.skype.skype",
                                                         "com.tinyspeck.slackmacgap",
                                                         "com.discord.Discord"};
    for (auto id : meetingApplications)
        EXPECT_TRUE(identifiers.contains(id)) << id;
    for (auto id : identifiers)
        EXPECT_TRUE(meetingApplications.contains(id)) << "not a meeting application: " << id;
}

} // namespace
} // namespace quilo

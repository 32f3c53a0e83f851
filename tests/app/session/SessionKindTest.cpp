// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/session/SessionKind.h"

#include <gtest/gtest.h>

namespace quilo {
namespace {

bool allBuilt(SessionKind)
{
    return true;
}

bool onlyX11(SessionKind kind)
{
    return kind == SessionKind::x11;
}

struct ChoiceCase {
    const char* name;
    SessionEnvironment environment;
    bool (*hasBackends)(SessionKind);
    std::optional<SessionKind> kind;
    const char* messageContains; // "" for no message at all
};

const std::vector<std::string> sway{"wl_compositor", "wl_output", "zwlr_gamma_control_manager_v1",
                                    "zwlr_foreign_toplevel_manager_v1", "zwlr_layer_shell_v1"};
const std::vector<std::string> mutter{"wl_compositor", "wl_output", "gtk_shell1", "zxdg_output_manager_v1"};
const std::vector<std::string> kwin{"wl_compositor", "org_kde_plasma_shell", "org_kde_kwin_blur_manager",
                                    "zwlr_layer_shell_v1"};
const std::vector<std::string> weston{"wl_compositor", "wl_output", "weston_desktop_shell"};

class ChooseSessionTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ChooseSessionTest, PicksTheKindAndSaysWhyWhenItFallsBack)
{
    const ChoiceCase& c = GetParam();
    const SessionChoice choice = chooseSession(c.environment, c.hasBackends);
    EXPECT_EQ(choice.kind, c.kind);
    if (*c.messageContains == '\0') {
        EXPECT_EQ(choice.message, "");
    } else {
        EXPECT_NE(choice.message.find(c.messageContains), std::string::npos) << choice.message;
        EXPECT_EQ(choice.message.find('\n'), std::string::npos) << choice.message;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Environments, ChooseSessionTest,
    ::testing::Values(
        ChoiceCase{"X11Only", {.x11Named = true}, allBuilt, SessionKind::x11, ""},
        ChoiceCase{"NothingAtAll", {}, allBuilt, std::nullopt, "DISPLAY"},
        // On Wayland the native backends win even when XWayland is there.
        ChoiceCase{"SwayWithXWayland",
                   {.waylandNamed = true, .waylandGlobals = sway, .x11Named = true},
                   allBuilt,
                   SessionKind::wlroots,
                   ""},
        // The protocols decide, not what the desktop calls itself.
        ChoiceCase{"WlrootsCompositorNamedGnome",
                   {.waylandNamed = true, .waylandGlobals = sway, .currentDesktop = "ubuntu:GNOME"},
                   allBuilt,
                   SessionKind::wlroots,
                   ""},
        ChoiceCase{
            "Mutter", {.waylandNamed = true, .waylandGlobals = mutter}, allBuilt, SessionKind::gnome, ""},
        ChoiceCase{"KWinEvenWithLayerShell",
                   {.waylandNamed = true, .waylandGlobals = kwin},
                   allBuilt,
                   SessionKind::kde,
                   ""},
        ChoiceCase{"DesktopNameWhenTheGlobalsSayNothing",
                   {.waylandNamed = true, .waylandGlobals = weston, .currentDesktop = "KDE"},
                   allBuilt,
                   SessionKind::kde,
                   ""},
        ChoiceCase{"KindWithoutBackendsGoesThroughXWayland",
                   {.waylandNamed = true, .waylandGlobals = mutter, .x11Named = true},
                   onlyX11,
                   SessionKind::x11,
                   "XWayland"},
        ChoiceCase{"KindWithoutBackendsAndNoXWayland",
                   {.waylandNamed = true, .waylandGlobals = mutter},
                   onlyX11,
                   std::nullopt,
                   "gnome"},
        ChoiceCase{"UnknownCompositorWithXWayland",
                   {.waylandNamed = true, .waylandGlobals = weston, .x11Named = true},
                   allBuilt,
                   SessionKind::x11,
                   "XWayland"},
        ChoiceCase{"UnknownCompositorAlone",
                   {.waylandNamed = true, .waylandGlobals = weston},
                   allBuilt,
                   std::nullopt,
                   "DISPLAY"},
        ChoiceCase{"UnreachableWaylandWithX11",
                   {.waylandNamed = true, .x11Named = true},
                   allBuilt,
                   SessionKind::x11,
                   "WAYLAND_DISPLAY"},
        ChoiceCase{
            "UnreachableWaylandAlone", {.waylandNamed = true}, allBuilt, std::nullopt, "WAYLAND_DISPLAY"},
        ChoiceCase{
            "ForcedKindBeatsDetection",
            {.forced = SessionKind::x11, .waylandNamed = true, .waylandGlobals = sway, .x11Named = true},
            allBuilt,
            SessionKind::x11,
            ""},
        ChoiceCase{"ForcedKindWithoutBackends",
                   {.forced = SessionKind::kde, .x11Named = true},
                   onlyX11,
                   std::nullopt,
                   "\"kde\""}),
    [](const ::testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

TEST(SessionKindTest, EveryKindIsFoundByItsNameInAnyCase)
{
    for (const auto& info : sessionKinds()) {
        EXPECT_EQ(parseSessionKind(info.name), info.kind);
        std::string upper(info.name);
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(parseSessionKind(upper), info.kind);
    }
    EXPECT_EQ(parseSessionKind("wayland"), std::nullopt);
    EXPECT_EQ(parseSessionKind(""), std::nullopt);
}

} // namespace
} // namespace quilo

// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/common/OutputClassifier.h"

#include <gtest/gtest.h>

#include <string>

namespace quilo {
namespace {

struct NameCase {
    std::string name;
    bool builtIn;
};

TEST(OutputClassifier, PanelConnectorsAreBuiltInEverythingElseIsNot)
{
    const NameCase cases[] = {
        {"eDP-1", true},   {"eDP1", true},      {"EDP-2", true},    {"LVDS-1", true},     {"LVDS1", true},
        {"lvds", true},    {"DSI-1", true},     {"eDP-1-1", true},  {"DP-1", false},      {"DP1", false},
        {"HDMI-1", false}, {"HDMI-A-0", false}, {"DVI-D-0", false}, {"VGA-1", false},     {"DUMMY0", false},
        {"", false},       {"e", false},        {"eDPx", false},    {"Virtual-1", false}, {"DP-1-eDP", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isBuiltInOutputName(c.name), c.builtIn) << c.name;
}

} // namespace
} // namespace quilo

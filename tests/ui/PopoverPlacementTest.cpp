// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/PopoverPlacement.h"

#include <gtest/gtest.h>

namespace quilo {
namespace {

TEST(PopoverPlacement, UnderTheIconAtThePointerOrAboveABottomPanel)
{
    const Rect screen{0, 28, 1920, 1052}; // a 28-point top panel
    const struct {
        const char* name;
        std::optional<Rect> icon;
        Point pointer;
        Rect available;
        Rect frame;
    } cases[] = {
        {"centred under the icon", Rect{1000, 0, 24, 28}, {0, 0}, screen, {862, 28, 300, 280}},
        {"pinned to the right edge", Rect{1890, 0, 24, 28}, {0, 0}, screen, {1620, 28, 300, 280}},
        {"pinned to the left edge", Rect{10, 0, 24, 28}, {0, 0}, screen, {0, 28, 300, 280}},
        {"no geometry: at the pointer", std::nullopt, {1500, 14}, screen, {1350, 28, 300, 280}},
        {"an empty geometry counts as none", Rect{0, 0, 0, 0}, {700, 10}, screen, {550, 28, 300, 280}},
        {"bottom panel: above the icon", Rect{1800, 1052, 24, 28}, {0, 0}, Rect{0, 0, 1920, 1052},
         {1620, 772, 300, 280}},
        {"second screen", Rect{2900, 0, 24, 28}, {0, 0}, Rect{1920, 28, 1280, 996}, {2762, 28, 300, 280}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(popoverFrame(c.icon, c.pointer, 300, 280, c.available), c.frame) << c.name;
}

TEST(PopoverPlacement, TallerThanTheScreenStartsAtItsTop)
{
    EXPECT_EQ(popoverFrame(Rect{100, 0, 24, 28}, {}, 300, 900, Rect{0, 28, 800, 572}), (Rect{0, 28, 300, 900}));
}

} // namespace
} // namespace quilo

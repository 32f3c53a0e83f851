// SPDX-License-Identifier: GPL-3.0-or-later
// A brightness Plasma set on its own becomes the unified brightness whose upper half gives it
// back, so applying it again writes what the display already has.
#include "app/session/KdeSession.h"

#include <gtest/gtest.h>

namespace quilo {
namespace {

TEST(KdeSessionTest, APlasmaLevelBecomesTheUnifiedBrightnessThatGivesItBack)
{
    struct Case {
        float backlight;
        double unified;
    };
    for (const Case& c :
         {Case{0.1f, 0.5}, Case{1.0f, 1.0}, Case{0.55f, 0.75}, Case{0.0f, 0.5}, Case{1.5f, 1.0}}) {
        SCOPED_TRACE(c.backlight);
        const double unified = unifiedForBacklight(c.backlight);
        EXPECT_NEAR(unified, c.unified, 1e-6);
        // The applier's upper half: 0.1 + (v - 0.5) × 1.8.
        if (c.backlight >= 0.1f && c.backlight <= 1.0f) {
            EXPECT_NEAR(0.1 + (unified - 0.5) * 1.8, c.backlight, 1e-6);
        }
    }
}

} // namespace
} // namespace quilo

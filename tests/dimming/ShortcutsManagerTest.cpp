// SPDX-License-Identifier: GPL-3.0-or-later
#include "DimmingFixture.h"

#include "dimming/ShortcutsManager.h"

#include <limits>

namespace quilo::test {
namespace {

// Sends simulated key presses through the key tap and checks what reaches the settings, the
// backlight and the gamma dimming. A brightness key steps the stored unified brightness, and the
// applier then turns the new value into hardware and software dimming. Monitoring must be started
// before keys have an effect, and the loop must run after a press before results are read.
class ShortcutsManagerTest : public DimmingFixture {
protected:
    void press(int keyCode, int times = 1)
    {
        for (int i = 0; i < times; ++i) {
            sim.keyTap.pressKey(keyCode);
            loop.runPosted();
        }
    }

    ShortcutsManager shortcuts{settings, applier, sim.keyTap};
};

TEST_F(ShortcutsManagerTest, BrightnessKeysStepTheUnifiedBrightness)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double start;
        int keyCode;
        int presses;
        double result;
    };
    // A step is 1/16, or 0.0625: four presses take 0.75 to 1.0, a fifth stays there, and 0.03 down
    // stops at 0.0. Sixteenths are exact in binary, which is why the results can be compared with
    // EXPECT_EQ. Out-of-range starts are limited before the step: 1.4 down gives 1.0 - 0.0625 =
    // 0.9375, whereas stepping first would give 1.3375 and end at 1.0.
    const Case cases[] = {
        {0.75, keyCode::brightnessUp, 1, 0.8125},
        {0.75, keyCode::brightnessUp, 4, 1.0},
        {0.75, keyCode::brightnessUp, 5, 1.0},
        {0.03, keyCode::brightnessDown, 1, 0.0},
        {0.5, keyCode::brightnessDown, 1, 0.4375},
        {0.0, keyCode::brightnessDown, 2, 0.0},
        {0.3, keyCode::space, 3, 0.3},
        {0.3, 0, 1, 0.3},
        // Damaged settings: the keys step from what the screens show.
        {1.4, keyCode::brightnessDown, 1, 0.9375},
        {-3.0, keyCode::brightnessUp, 1, 0.0625},
        {nan, keyCode::brightnessDown, 1, 0.9375},
        {nan, keyCode::brightnessUp, 1, 1.0},
    };
    startWith({panel()});
    shortcuts.startMonitoring();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.start << " key " << c.keyCode << " x" << c.presses);
        settings.unifiedBrightness = c.start;
        press(c.keyCode, c.presses);
        EXPECT_EQ(settings.unifiedBrightness.get(), c.result);
    }
}

TEST_F(ShortcutsManagerTest, EachPressAssignsThenApplies)
{
    startWith({panel()});
    shortcuts.startMonitoring();
    settings.unifiedBrightness = 0.5;
    std::vector<double> assigned;
    // Subscribed after the 0.5 assignment, so the list holds just what the press assigns.
    auto subscription = settings.unifiedBrightness.changes([&](const double& v) { assigned.push_back(v); });

    press(keyCode::brightnessDown);
    // One press makes one assignment, 0.5 - 0.0625 = 0.4375. That lies in the lower half, so the
    // backlight rests at its 0.1 floor and software dimming is 1 - 2 * 0.4375 = 0.125.
    EXPECT_EQ(assigned, std::vector<double>{0.4375});
    EXPECT_EQ(*lastBacklightWrite(), 0.1f);
    EXPECT_FLOAT_EQ(*dimming(kPanel), 0.125f);
    EXPECT_EQ(std::get<double>(*defaults.storedObject("unifiedBrightness")), 0.4375);
}

TEST_F(ShortcutsManagerTest, EveryKeyIsPassedOn)
{
    startWith({panel()});
    shortcuts.startMonitoring();
    for (const int code : {keyCode::brightnessUp, keyCode::space, keyCode::brightnessDown, 12})
        press(code);
    const std::vector<KeyEvent> expected{
        {keyCode::brightnessUp}, {keyCode::space}, {keyCode::brightnessDown}, {12}};
    // Handled keys are passed on as well as unhandled ones, in the order pressed.
    EXPECT_EQ(sim.keyTap.passedOn(), expected);
}

TEST_F(ShortcutsManagerTest, TheTapIsInstalledOnce)
{
    shortcuts.startMonitoring();
    shortcuts.startMonitoring();
    EXPECT_TRUE(shortcuts.isMonitoring());
    EXPECT_EQ(sim.keyTap.creationAttempts(), 1);
}

TEST_F(ShortcutsManagerTest, ATapThatCannotBeMadePrintsOneLineAndLeavesTheKeysAlone)
{
    startWith({panel()});
    // Must precede startMonitoring, which is where the tap is created.
    sim.keyTap.setCreationFails(true);
    ::testing::internal::CaptureStdout();
    shortcuts.startMonitoring();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Failed to create event tap\n");
    EXPECT_FALSE(shortcuts.isMonitoring());

    settings.unifiedBrightness = 0.5;
    press(keyCode::brightnessUp);
    EXPECT_EQ(settings.unifiedBrightness.get(), 0.5);
    // The key still gets through although no tap handles it.
    EXPECT_EQ(sim.keyTap.passedOn(), std::vector<KeyEvent>{{keyCode::brightnessUp}});
}

} // namespace
} // namespace quilo::test

// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/VirtualRunLoop.h"
#include "platform/sim/SimPlatform.h"

#include <gtest/gtest.h>

namespace quilo {
namespace {

using State = AlphaAnimation::State;

class SimWindowsTest : public testing::Test {
protected:
    VirtualRunLoop loop;
    SimPlatform sim{loop};
};

TEST_F(SimWindowsTest, FadeCompletesOnTheVirtualClockAndAReplacedFadeDropsItsCompletion)
{
    auto window = sim.screens.createOverlayWindow({0, 0, 1920, 1080}, windowLevel::screenSaver, {});
    const auto& record = *sim.screens.windows().at(0);
    window->setAlpha(0);
    window->show();

    int fadeInDone = 0;
    int fadeOutDone = 0;
    window->animateAlpha(1, 0.4, TimingFunction::easeInEaseOut, [&] { ++fadeInDone; });
    loop.advance(0.39);
    EXPECT_EQ(fadeInDone, 0);
    EXPECT_EQ(record.alpha, 0);
    loop.advance(0.02);
    EXPECT_EQ(fadeInDone, 1);
    EXPECT_EQ(record.alpha, 1);

    window->animateAlpha(0, 0.3, TimingFunction::easeIn, [&] { ++fadeInDone; });
    loop.advance(0.1);
    window->animateAlpha(0, 0.3, TimingFunction::easeIn, [&] { ++fadeOutDone; });
    loop.advance(1);
    EXPECT_EQ(fadeInDone, 1) << "the replaced fade's completion never runs";
    EXPECT_EQ(fadeOutDone, 1);

    ASSERT_EQ(record.animations.size(), 3u);
    EXPECT_EQ(record.animations[0].from, 0);
    EXPECT_EQ(record.animations[0].timing, TimingFunction::easeInEaseOut);
    EXPECT_EQ(record.animations[1].state, State::dropped);
    EXPECT_EQ(record.animations[2].state, State::finished);
    EXPECT_EQ(record.frame, (Rect{0, 0, 1920, 1080}));
    EXPECT_EQ(record.level, windowLevel::screenSaver);
}

TEST_F(SimWindowsTest, DestroyingAWindowDropsItsRunningFade)
{
    int done = 0;
    auto window = sim.screens.createOverlayWindow({}, windowLevel::screenSaver, {});
    window->animateAlpha(0, 0.3, TimingFunction::easeIn, [&] { ++done; });
    window.reset();
    loop.advance(1);
    EXPECT_EQ(done, 0);
    EXPECT_TRUE(sim.screens.windows().at(0)->destroyed);
    EXPECT_EQ(sim.screens.liveWindowCount(), 0u);
}

TEST_F(SimWindowsTest, AWindowMayBeDestroyedFromItsOwnFadeCompletion)
{
    auto window = sim.screens.createOverlayWindow({}, windowLevel::screenSaver, {});
    window->animateAlpha(0, 0.3, TimingFunction::easeIn, [&] { window.reset(); });
    loop.advance(0.3);
    EXPECT_EQ(window, nullptr);
    EXPECT_EQ(sim.screens.windows().at(0)->animations.at(0).state, State::finished);
}

TEST_F(SimWindowsTest, ALocalKeyMonitorCanConsumeAKeyAndStopsSeeingKeysOnceRemoved)
{
    std::vector<int> first;
    std::vector<int> second;
    auto spaceEater = sim.screens.addLocalKeyDownMonitor([&](const KeyEvent& e) {
        first.push_back(e.keyCode);
        return e.keyCode == keyCode::space;
    });
    auto watcher = sim.screens.addLocalKeyDownMonitor([&](const KeyEvent& e) {
        second.push_back(e.keyCode);
        return false;
    });

    sim.screens.typeKey(keyCode::space);
    sim.screens.typeKey(0);
    loop.runPosted();
    EXPECT_EQ(first, (std::vector{keyCode::space, 0}));
    EXPECT_EQ(second, (std::vector{0})) << "a consumed key reaches no later monitor";
    ASSERT_EQ(sim.screens.typedKeys().size(), 2u);
    EXPECT_TRUE(sim.screens.typedKeys()[0].consumed);
    EXPECT_FALSE(sim.screens.typedKeys()[1].consumed);

    spaceEater.cancel();
    EXPECT_EQ(sim.screens.keyMonitorCount(), 1u);
    sim.screens.typeKey(keyCode::space);
    loop.runPosted();
    EXPECT_EQ(first.size(), 2u);
    EXPECT_FALSE(sim.screens.typedKeys().back().consumed);
}

TEST_F(SimWindowsTest, ShellRecordsTheTrayItemPopoverAndOnboarding)
{
    SimApplicationShell& shell = sim.applicationShell;
    shell.removeSymbol("sparkles");
    auto item = shell.createStatusItem();
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->setImage("leaf", "Quilo"));
    EXPECT_FALSE(item->setImage("sparkles", "Quilo"));
    EXPECT_EQ(shell.statusItems().at(0)->symbol, std::nullopt);

    int clicks = 0;
    auto clicked = item->onClicked([&] { ++clicks; });
    shell.clickStatusItem();
    EXPECT_EQ(clicks, 0);
    loop.runPosted();
    EXPECT_EQ(clicks, 1);

    auto popover = shell.createPopover(300, 280);
    popover->show();
    shell.dismissPopover();
    EXPECT_FALSE(popover->isShown());

    int completed = 0;
    int closed = 0;
    auto window = shell.createOnboardingWindow(
        {.title = "Welcome to Quilo", .width = 500, .height = 580, .level = windowLevel::floating},
        [&] { ++completed; }, [&] { ++closed; });
    window->show();
    shell.finishOnboarding(0);
    loop.runPosted();
    EXPECT_EQ(completed, 1);
    shell.closeOnboardingWindow(0);
    EXPECT_EQ(closed, 0) << "posted";
    loop.runPosted();
    EXPECT_EQ(closed, 1);
    shell.closeOnboardingWindow(0); // already closed
    loop.runPosted();
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(shell.onboardingWindows().at(0)->options.title, "Welcome to Quilo");

    shell.setTrayAvailable(false);
    EXPECT_EQ(shell.createStatusItem(), nullptr);
}

} // namespace
} // namespace quilo

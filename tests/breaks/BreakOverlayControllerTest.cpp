// SPDX-License-Identifier: GPL-3.0-or-later
#include "breaks/BreakOverlayController.h"

#include "BreakFixture.h"

#include <gtest/gtest.h>

namespace quilo {
namespace {

using test::BreakFixture;

const Screen kLeft{"DP-1", {0, 0, 2560, 1440}};
const Screen kRight{"HDMI-1", {2560, 0, 1920, 1080}};

// The break timer with an overlay controller over the simulated screens. The log also gets
// every change of isShowing, as "+seconds since the break started".
class OverlayFixture : public BreakFixture {
public:
    explicit OverlayFixture(std::vector<Screen> screens = {kLeft, kRight})
    {
        sim.screens.setScreens(std::move(screens));
        m_showing = overlay.isShowing.changes([this](const bool& v) {
            std::ostringstream line;
            line << "isShowing " << (v ? "true" : "false") << " +"
                 << secondsBetween(m_breakStart, loop.now());
            overlayEvents.push_back(line.str());
        });
    }

    void startBreak()
    {
        m_breakStart = loop.now() + Seconds(timer->breakIntervalSeconds());
        runToBreak();
    }
    const OverlayWindowRecord& window(std::size_t i) const { return *sim.screens.windows().at(i); }
    void typeKey(int code)
    {
        sim.screens.typeKey(code);
        loop.runPosted();
    }

    BreakOverlayController overlay{*timer, sim.screens, loop, center};
    std::vector<std::string> overlayEvents;

private:
    TimePoint m_breakStart = loop.now();
    Subscription m_showing;
};

void expectAnimations(const OverlayWindowRecord& w, const std::vector<AlphaAnimation>& expected)
{
    ASSERT_EQ(w.animations.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(w.animations[i].from, expected[i].from);
        EXPECT_EQ(w.animations[i].to, expected[i].to);
        EXPECT_EQ(w.animations[i].duration, expected[i].duration);
        EXPECT_EQ(w.animations[i].timing, expected[i].timing);
        EXPECT_EQ(w.animations[i].state, expected[i].state);
    }
}

using State = AlphaAnimation::State;

TEST(BreakOverlayController, TwoScreensShowFadeInAndHideOnlyAfterEveryFadeOut)
{
    OverlayFixture f;
    f.startBreak();

    ASSERT_EQ(f.sim.screens.windows().size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const auto& w = f.window(i);
        EXPECT_EQ(w.frame, (i == 0 ? kLeft : kRight).frame);
        EXPECT_EQ(w.level, windowLevel::screenSaver);
        EXPECT_EQ(w.alphaSets, std::vector<double>{0.0});
        EXPECT_TRUE(w.isShown);
        EXPECT_EQ(w.showCount, 1);
        expectAnimations(w, {{0, 1, 0.4, TimingFunction::easeInEaseOut, State::running}});
    }
    EXPECT_EQ(f.overlay.coveredScreens(), (std::vector<Screen>{kLeft, kRight}));
    EXPECT_EQ(f.sim.screens.keyMonitorCount(), 1u);

    f.loop.advance(0.4);
    for (std::size_t i = 0; i < 2; ++i) {
        expectAnimations(f.window(i), {{0, 1, 0.4, TimingFunction::easeInEaseOut, State::finished}});
        EXPECT_EQ(f.window(i).alpha, 1.0);
    }

    f.loop.advance(4.6);
    f.timer->skipBreak();
    f.loop.advance(0.29);
    EXPECT_TRUE(f.overlay.isShowing.get());
    EXPECT_EQ(f.sim.screens.liveWindowCount(), 2u);
    EXPECT_EQ(f.window(0).closeCount, 0);
    f.loop.advance(0.01);

    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const auto& w = f.window(i);
        expectAnimations(w, {{0, 1, 0.4, TimingFunction::easeInEaseOut, State::finished},
                             {1, 0, 0.3, TimingFunction::easeIn, State::finished}});
        EXPECT_EQ(w.closeCount, 1);
        EXPECT_TRUE(w.destroyed);
    }
    EXPECT_EQ(f.sim.screens.keyMonitorCount(), 0u);
    EXPECT_TRUE(f.overlay.coveredScreens().empty());
    EXPECT_EQ(f.overlayEvents, (std::vector<std::string>{"isShowing true +0", "isShowing false +5.3"}));
    EXPECT_EQ(f.loop.pendingTimers(), 1u); // the next countdown only
}

TEST(BreakOverlayController, NoScreensInstallOnlyTheKeyMonitorAndHidingClearsItAtOnce)
{
    OverlayFixture f(std::vector<Screen>{});
    f.startBreak();
    EXPECT_TRUE(f.overlay.isShowing.get());
    EXPECT_TRUE(f.sim.screens.windows().empty());
    EXPECT_EQ(f.sim.screens.keyMonitorCount(), 1u);

    f.loop.advance(1);
    f.timer->skipBreak();
    f.loop.runPosted();
    EXPECT_FALSE(f.overlay.isShowing.get());
    EXPECT_EQ(f.sim.screens.keyMonitorCount(), 0u);
    EXPECT_EQ(f.overlayEvents, (std::vector<std::string>{"isShowing true +0", "isShowing false +1"}));
}

TEST(BreakOverlayController, StartWhileShowingOrFadingOutAndEndWhileHiddenDoNothing)
{
    OverlayFixture f;
    f.center.post(BreakTimer::didEndNotification);
    f.loop.advance(1);
    EXPECT_TRUE(f.sim.screens.windows().empty());
    EXPECT_TRUE(f.overlayEvents.empty());

    f.center.post(BreakTimer::didStartNotification);
    f.center.post(BreakTimer::didStartNotification);
    EXPECT_EQ(f.sim.screens.windows().size(), 2u);
    f.loop.advance(1);

    f.center.post(BreakTimer::didEndNotification);
    f.loop.advance(0.1);
    f.center.post(BreakTimer::didStartNotification);
    // A second end while fading out must not restart the fades (and drop their completions).
    f.center.post(BreakTimer::didEndNotification);
    f.loop.advance(0.2);

    EXPECT_EQ(f.sim.screens.windows().size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        expectAnimations(f.window(i), {{0, 1, 0.4, TimingFunction::easeInEaseOut, State::finished},
                                       {1, 0, 0.3, TimingFunction::easeIn, State::finished}});
    }
    EXPECT_FALSE(f.overlay.isShowing.get());
    EXPECT_EQ(f.sim.screens.liveWindowCount(), 0u);
}

TEST(BreakOverlayController, SpaceSkipsOncePerKeyDownAfterTheFadeInAndIsSwallowedWhileShown)
{
    OverlayFixture f;
    f.startBreak();

    f.loop.advance(0.2);
    f.typeKey(keyCode::space); // still fading in: swallowed, no skip
    EXPECT_EQ(f.state(), "active(20)");
    f.typeKey(0); // any other key goes on to the window
    f.loop.advance(0.3);
    f.typeKey(keyCode::space);
    EXPECT_EQ(f.state(), "counting(1200)");
    f.typeKey(keyCode::space); // during the fade-out: still swallowed, the timer ignores it
    f.loop.advance(0.3);
    f.typeKey(keyCode::space); // the overlay is gone: no longer intercepted

    std::vector<std::pair<int, bool>> delivered;
    for (const auto& d : f.sim.screens.typedKeys())
        delivered.emplace_back(d.event.keyCode, d.consumed);
    EXPECT_EQ(delivered, (std::vector<std::pair<int, bool>>{{keyCode::space, true},
                                                            {0, false},
                                                            {keyCode::space, true},
                                                            {keyCode::space, true},
                                                            {keyCode::space, false}}));
    EXPECT_EQ(f.timer->statistics.get().skippedBreaks, 1);
}

TEST(BreakOverlayController, ButtonsSkipAndSnoozeLikeTheTimerAndTheOverlayHides)
{
    struct Case {
        const char* name;
        std::function<void(const OverlayContent&)> press;
        std::string state;
        BreakStatistics statistics;
    };
    for (const Case& c : {Case{"Skip",
                               [](const OverlayContent& content) { content.onSkip(); },
                               "counting(1200)",
                               {1, 0, 1, 0, 0}},
                          Case{"Snooze 5 min",
                               [](const OverlayContent& content) { content.onSnooze(); },
                               "snoozed(10:05:01)",
                               {1, 0, 0, 1, 0}}}) {
        SCOPED_TRACE(c.name);
        OverlayFixture f;
        f.startBreak();
        f.loop.advance(1);
        EXPECT_EQ(f.window(1).content.kind, OverlayContent::Kind::breakOverlay);
        c.press(f.window(1).content);
        EXPECT_EQ(f.state(), c.state);
        EXPECT_EQ(f.timer->statistics.get(), c.statistics);
        f.loop.advance(0.3);
        EXPECT_FALSE(f.overlay.isShowing.get());
        EXPECT_EQ(f.sim.screens.liveWindowCount(), 0u);
    }
}

TEST(BreakOverlayController, ScreensRemovedOrAddedDuringABreakKeepTheWindowsOfItsStart)
{
    OverlayFixture f;
    f.startBreak();
    f.sim.screens.setScreens({kRight, {"DP-2", {0, 0, 1280, 1024}}});
    f.loop.advance(20); // the break runs to its end

    EXPECT_EQ(f.sim.screens.windows().size(), 2u);
    f.loop.advance(0.3);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(f.window(i).closeCount, 1);
        EXPECT_TRUE(f.window(i).destroyed);
    }
    EXPECT_FALSE(f.overlay.isShowing.get());

    // The next break covers the screens present then.
    f.loop.advance(1200);
    EXPECT_EQ(f.overlay.coveredScreens(), (std::vector<Screen>{kRight, {"DP-2", {0, 0, 1280, 1024}}}));
}

TEST(BreakOverlayController, StoppingTheTimerDuringABreakTakesTheOverlayDown)
{
    OverlayFixture f;
    f.startBreak();
    f.loop.advance(3);
    f.timer->stop(); // posts no end notification
    f.loop.advance(0.3);
    EXPECT_FALSE(f.overlay.isShowing.get());
    EXPECT_EQ(f.sim.screens.liveWindowCount(), 0u);
    EXPECT_EQ(f.sim.screens.keyMonitorCount(), 0u);

    f.timer->start();
    f.loop.advance(1200);
    EXPECT_TRUE(f.overlay.isShowing.get());
    EXPECT_EQ(f.sim.screens.liveWindowCount(), 2u);
}

TEST(BreakOverlayController, DestroyedWhileFadingOutLeavesNothingBehind)
{
    BreakFixture f;
    f.sim.screens.setScreens({kLeft});
    auto overlay = std::make_unique<BreakOverlayController>(*f.timer, f.sim.screens, f.loop, f.center);
    f.runToBreak();
    f.timer->skipBreak();
    overlay.reset();
    f.loop.advance(2);
    EXPECT_EQ(f.sim.screens.liveWindowCount(), 0u);
    EXPECT_EQ(f.sim.screens.keyMonitorCount(), 0u);
    EXPECT_EQ(f.loop.pendingTimers(), 1u); // the countdown only
}

// Screens whose windows never report the end of a fade, as a faulty backend might.
class SilentFadeScreens : public Screens {
public:
    class Window : public OverlayWindow {
    public:
        explicit Window(int& live) : m_live(live) { ++m_live; }
        ~Window() override { --m_live; }
        void show() override {}
        void close() override {}
        void setAlpha(double) override {}
        void animateAlpha(double, double, TimingFunction, std::function<void()>) override {}

    private:
        int& m_live;
    };

    std::vector<Screen> screens() const override { return {kLeft}; }
    std::unique_ptr<OverlayWindow> createOverlayWindow(const Rect&, int, OverlayContent) override
    {
        return std::make_unique<Window>(liveWindows);
    }
    Subscription addLocalKeyDownMonitor(std::function<bool(const KeyEvent&)>) override { return {}; }

    int liveWindows = 0;
};

TEST(BreakOverlayController, AFadeOutThatNeverEndsIsCleanedUpSoLaterBreaksStillShow)
{
    BreakFixture f;
    SilentFadeScreens screens;
    BreakOverlayController overlay{*f.timer, screens, f.loop, f.center};
    f.runToBreak();
    f.timer->skipBreak();
    f.loop.advance(1.2);
    EXPECT_TRUE(overlay.isShowing.get());
    f.loop.advance(0.2);
    EXPECT_FALSE(overlay.isShowing.get());
    EXPECT_EQ(screens.liveWindows, 0);

    f.loop.advance(1200);
    EXPECT_TRUE(overlay.isShowing.get());
    EXPECT_EQ(screens.liveWindows, 1);
}

} // namespace
} // namespace quilo

// SPDX-License-Identifier: GPL-3.0-or-later
#include "surfaces/SurfacesFixture.h"
#include "ui/QtOverlayWindow.h"
#include "ui/QtScreens.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QTest>

#include <vector>

namespace quilo::test {
namespace {

using ScreensTest = SurfacesFixture;

TEST(KeyCodes, QtKeysMapToTheServicesCodes)
{
    EXPECT_EQ(keyCodeFromQtKey(Qt::Key_Space), keyCode::space);
    EXPECT_EQ(keyCodeFromQtKey(Qt::Key_MonBrightnessUp), keyCode::brightnessUp);
    EXPECT_EQ(keyCodeFromQtKey(Qt::Key_MonBrightnessDown), keyCode::brightnessDown);
    // The digit 1 is 0x31 = 49 in Qt's numbering: it must not read as Space.
    for (const int other : {int(Qt::Key_1), int(Qt::Key_A), int(Qt::Key_Escape), 144, 145})
        EXPECT_NE(keyCodeFromQtKey(other), keyCode::space) << other;
    EXPECT_NE(keyCodeFromQtKey(Qt::Key_A), keyCodeFromQtKey(Qt::Key_B));
}

TEST(Easing, TimingFunctionsAreTheStandardCurves)
{
    const struct {
        TimingFunction timing;
        double atHalf;
    } cases[] = {
        {TimingFunction::linear, 0.5},
        {TimingFunction::easeIn, 0.3154},
        {TimingFunction::easeOut, 0.6846},
        {TimingFunction::easeInEaseOut, 0.5},
    };
    for (const auto& c : cases) {
        const QEasingCurve curve = easingCurve(c.timing);
        EXPECT_NEAR(curve.valueForProgress(0.5), c.atHalf, 0.002) << int(c.timing);
        EXPECT_NEAR(curve.valueForProgress(1.0), 1.0, 1e-9);
    }
    // Ease-in-out is slow at both ends, unlike linear.
    EXPECT_LT(easingCurve(TimingFunction::easeInEaseOut).valueForProgress(0.1), 0.05);
}

TEST_F(ScreensTest, ScreensListThePrimaryFirst)
{
    QtScreens screens(host);
    const auto list = screens.screens();
    ASSERT_EQ(list.size(), static_cast<std::size_t>(QGuiApplication::screens().size()));
    ASSERT_FALSE(list.empty());
    const QRect primary = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(list.front().name, QGuiApplication::primaryScreen()->name().toStdString());
    EXPECT_EQ(list.front().frame, (Rect{double(primary.x()), double(primary.y()), double(primary.width()),
                                        double(primary.height())}));
}

TEST_F(ScreensTest, OverlayCoversItsFrameAboveEverything)
{
    QtScreens screens(host);
    breakState = BreakState::active(20);
    auto window = screens.createOverlayWindow(Rect{0, 0, 800, 600}, windowLevel::screenSaver, {});
    auto* overlay = static_cast<QtOverlayWindow*>(window.get());
    ASSERT_NE(overlay->view(), nullptr);
    EXPECT_EQ(overlay->view()->geometry(), QRect(0, 0, 800, 600));
    const Qt::WindowFlags flags = overlay->view()->flags();
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::X11BypassWindowManagerHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(overlay->view()->isVisible()) << "made without showing";
    EXPECT_DOUBLE_EQ(overlay->alpha(), 1.0);

    auto* label = overlay->view()->rootObject()->findChild<QQuickItem*>("countdownLabel");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->property("text").toString(), "20s");
    breakState = BreakState::active(19);
    EXPECT_EQ(label->property("text").toString(), "19s");
}

TEST_F(ScreensTest, FadeCompletionsRunLaterAndOnlyForTheLastFade)
{
    QtScreens screens(host);
    auto window = screens.createOverlayWindow(Rect{0, 0, 400, 300}, windowLevel::screenSaver, {});
    auto* overlay = static_cast<QtOverlayWindow*>(window.get());
    std::vector<const char*> completed;

    window->setAlpha(0);
    EXPECT_DOUBLE_EQ(overlay->alpha(), 0.0);

    // A fade of no duration still completes on a later turn.
    window->animateAlpha(1, 0, TimingFunction::easeIn, [&] { completed.push_back("instant"); });
    EXPECT_TRUE(completed.empty());
    EXPECT_DOUBLE_EQ(overlay->alpha(), 1.0);
    turn();
    EXPECT_EQ(completed, (std::vector<const char*>{"instant"}));

    completed.clear();
    window->animateAlpha(0, 0.05, TimingFunction::easeIn, [&] { completed.push_back("replaced"); });
    window->animateAlpha(0, 0.05, TimingFunction::easeIn, [&] { completed.push_back("last"); });
    QTRY_VERIFY_WITH_TIMEOUT(!completed.empty(), 5000);
    turn();
    EXPECT_EQ(completed, (std::vector<const char*>{"last"}));
    EXPECT_DOUBLE_EQ(overlay->alpha(), 0.0);

    completed.clear();
    window->animateAlpha(1, 0, TimingFunction::linear, [&] { completed.push_back("dropped by setAlpha"); });
    window->setAlpha(0.5);
    turn();
    EXPECT_TRUE(completed.empty());

    window->animateAlpha(1, 0, TimingFunction::linear, [&] { completed.push_back("dropped by destruction"); });
    window.reset();
    turn();
    EXPECT_TRUE(completed.empty());
}

TEST_F(ScreensTest, KeyMonitorsSeeKeysInOrderUntilOneConsumes)
{
    QtScreens screens(host);
    auto window = screens.createOverlayWindow(Rect{0, 0, 400, 300}, windowLevel::screenSaver, {});
    auto* overlay = static_cast<QtOverlayWindow*>(window.get());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(overlay->view()));

    std::vector<int> first, second;
    auto spaceEater = screens.addLocalKeyDownMonitor([&](const KeyEvent& e) {
        first.push_back(e.keyCode);
        return e.keyCode == keyCode::space;
    });
    auto watcher = screens.addLocalKeyDownMonitor([&](const KeyEvent& e) {
        second.push_back(e.keyCode);
        return false;
    });

    QTest::keyClick(overlay->view(), Qt::Key_Space);
    QTest::keyClick(overlay->view(), Qt::Key_A);
    EXPECT_EQ(first, (std::vector<int>{keyCode::space, keyCodeFromQtKey(Qt::Key_A)}));
    EXPECT_EQ(second, (std::vector<int>{keyCodeFromQtKey(Qt::Key_A)})) << "a consumed key goes no further";

    spaceEater.cancel();
    QTest::keyClick(overlay->view(), Qt::Key_Space);
    EXPECT_EQ(first.size(), 2u) << "a removed monitor sees nothing";
    EXPECT_EQ(second.back(), keyCode::space);
}

TEST_F(ScreensTest, OverlayButtonsCallTheContentsActionsAfterTheClick)
{
    QtScreens screens(host);
    int skips = 0, snoozes = 0;
    OverlayContent content;
    content.onSkip = [&] { ++skips; };
    content.onSnooze = [&] { ++snoozes; };
    auto window = screens.createOverlayWindow(Rect{0, 0, 800, 600}, windowLevel::screenSaver, content);
    auto* overlay = static_cast<QtOverlayWindow*>(window.get());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(overlay->view()));

    for (const char* name : {"skipBreakButton", "snoozeBreakButton"}) {
        auto* button = overlay->view()->rootObject()->findChild<QQuickItem*>(name);
        ASSERT_NE(button, nullptr) << name;
        // The click's own delivery (mouseClick would also run the event loop afterwards).
        QMetaObject::invokeMethod(button, "clicked");
    }
    EXPECT_EQ(skips + snoozes, 0) << "never inside the click";
    turn();
    EXPECT_EQ(skips, 1);
    EXPECT_EQ(snoozes, 1);
}

} // namespace
} // namespace quilo::test

// SPDX-License-Identifier: GPL-3.0-or-later
#include "surfaces/SurfacesFixture.h"
#include "ui/QtAppWindow.h"
#include "ui/QtApplicationShell.h"
#include "ui/QtPopover.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QTest>

#include <cstdlib>

namespace quilo::test {
namespace {

using ShellTest = SurfacesFixture;

QQuickItem* findItem(QQuickView* view, const char* objectName)
{
    return view && view->rootObject()
               ? view->rootObject()->findChild<QQuickItem*>(QString::fromLatin1(objectName))
               : nullptr;
}

void click(QQuickView* view, QQuickItem* item)
{
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

TEST_F(ShellTest, NoViewsUntilAWindowIsNeeded)
{
    QtApplicationShell shell(host);
    auto popover = shell.createPopover(300, 280);
    EXPECT_FALSE(host.hasViews());
    popover->show();
    ASSERT_TRUE(host.hasViews());
    EXPECT_TRUE(views().hasEngine());
}

// The engine stays while any window is up, goes a turn after the last one (a preferences window
// the user closed goes with it), and the next window brings a new one.
TEST_F(ShellTest, TheEngineGoesWithTheLastWindowAndComesBackWithTheNext)
{
    QtApplicationShell shell(host);
    auto popover = shell.createPopover(300, 280);
    popover->show();
    shell.showPreferences();
    ASSERT_NE(views().preferencesWindow(), nullptr);
    popover->close();
    turn();
    turn();
    EXPECT_TRUE(views().hasEngine()) << "the preferences window is still open";

    ASSERT_TRUE(QTest::qWaitForWindowExposed(views().preferencesWindow()->view()));
    views().preferencesWindow()->view()->close(); // the window manager's close button
    turn();
    turn();
    turn();
    EXPECT_EQ(views().preferencesWindow(), nullptr);
    EXPECT_FALSE(views().hasEngine());

    popover->show();
    ASSERT_NE(shownPopover(*popover)->view(), nullptr);
    EXPECT_NE(findItem(shownPopover(*popover)->view(), "brightnessSlider"), nullptr);
    EXPECT_TRUE(views().hasEngine());
}

TEST_F(ShellTest, PopoverIs300WideAndBuiltAnewAtEachOpening)
{
    QtApplicationShell shell(host);
    auto popover = shell.createPopover(300, 280);
    popover->show();
    auto* qtPopover = shownPopover(*popover);
    ASSERT_TRUE(popover->isShown());
    QQuickView* first = qtPopover->view();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->width(), 300);
    ASSERT_NE(findItem(first, "brightnessSlider"), nullptr);
    QPointer<QQuickItem> firstRoot = first->rootObject();

    popover->close();
    EXPECT_FALSE(popover->isShown());
    EXPECT_EQ(qtPopover->view(), nullptr);
    turn();
    EXPECT_TRUE(firstRoot.isNull()) << "a closed popover keeps no view";

    popover->show();
    ASSERT_NE(qtPopover->view(), nullptr);
    EXPECT_NE(qtPopover->view()->rootObject(), nullptr);
    EXPECT_TRUE(firstRoot.isNull());
}

// Under the tray icon it is a frameless tool window; without a tray an ordinary window, titled,
// framed and centred. Escape closes either, and so does the window's own close button.
TEST_F(ShellTest, PopoverUnderTheIconOrAsAWindowWithoutATray)
{
    for (const bool withTray : {true, false}) {
        SCOPED_TRACE(withTray ? "under the tray icon" : "without a tray");
        QtPopover::Hooks hooks;
        hooks.asWindow = [withTray] { return !withTray; };
        QtPopover popover(views(), 300, 280, hooks);
        popover.show();
        QQuickView* view = popover.view();
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
        EXPECT_EQ(view->title(), "Quilo");
        EXPECT_EQ(view->flags().testFlag(Qt::FramelessWindowHint), withTray);
        EXPECT_EQ(view->flags().testFlag(Qt::WindowStaysOnTopHint), withTray);
        EXPECT_EQ(view->flags() & Qt::WindowType_Mask, withTray ? Qt::Tool : Qt::Window);
        if (!withTray) {
            const QRect area = view->screen()->availableGeometry();
            EXPECT_LE(std::abs(view->geometry().center().x() - area.center().x()), 1);
            EXPECT_LE(std::abs(view->geometry().center().y() - area.center().y()), 1);
        }

        QTest::keyClick(view, Qt::Key_Escape);
        EXPECT_FALSE(popover.isShown());
        EXPECT_EQ(popover.view(), nullptr);
        turn();

        popover.show();
        ASSERT_NE(popover.view(), nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(popover.view()));
        popover.view()->close();
        EXPECT_EQ(popover.isShown(), withTray) << "only the window closes with its close button";
        popover.close();
        turn();
    }
}

TEST_F(ShellTest, PopoverButtonsReachTheShell)
{
    QtApplicationShell shell(host);
    auto popover = shell.createPopover(300, 280);
    popover->show();
    auto* qtPopover = shownPopover(*popover);
    QQuickView* view = qtPopover->view();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));

    QQuickItem* preferences = findItem(view, "preferencesButton");
    ASSERT_NE(preferences, nullptr);
    click(view, preferences);
    ASSERT_NE(views().preferencesWindow(), nullptr);
    EXPECT_TRUE(views().preferencesWindow()->isVisible());
    EXPECT_EQ(views().preferencesWindow()->view()->title(), "Quilo Settings");
}

// A window asking for more than the work area holds (a large scale factor) gets the work area
// less room for its frame, centred in it; one that fits gets its size.
TEST_F(ShellTest, WindowsFitTheWorkArea)
{
    QtApplicationShell shell(host);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    for (const QSize wanted : {QSize(500, 580), QSize(area.width() * 2, area.height() * 2)}) {
        SCOPED_TRACE(wanted.height());
        WindowOptions options;
        options.title = "Welcome to Quilo";
        options.width = wanted.width();
        options.height = wanted.height();
        auto window = shell.createOnboardingWindow(options, [] {}, [] {});
        auto* view = static_cast<QtAppWindow*>(window.get())->view();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
        const QRect frame = view->geometry().adjusted(0, -32, 0, 8);
        EXPECT_TRUE(area.contains(frame))
            << "frame " << frame.y() << "+" << frame.height() << " in " << area.y() << "+" << area.height();
        if (wanted.height() < area.height() - 40) {
            EXPECT_EQ(view->size(), wanted);
        }
        window->close();
    }
}

TEST_F(ShellTest, OnboardingCompletesOnALaterTurnAndOnlyThroughFinish)
{
    QtApplicationShell shell(host);
    int completions = 0;
    int closes = 0;
    WindowOptions options;
    options.title = "Welcome to Quilo";
    options.width = 500;
    options.height = 580;
    options.level = windowLevel::floating;
    auto window = shell.createOnboardingWindow(options, [&] { ++completions; }, [&] { ++closes; });
    auto* qtWindow = static_cast<QtAppWindow*>(window.get());
    ASSERT_NE(qtWindow->view(), nullptr);
    EXPECT_FALSE(qtWindow->isVisible()) << "made without showing";

    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(qtWindow->view()));
    EXPECT_EQ(qtWindow->view()->title(), "Welcome to Quilo");
    EXPECT_EQ(qtWindow->view()->size(), QSize(500, 580));
    EXPECT_TRUE(qtWindow->view()->flags().testFlag(Qt::WindowStaysOnTopHint));

    window->close();
    turn();
    EXPECT_EQ(closes, 0) << "hiding it ourselves is not the user closing it";

    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(qtWindow->view()));
    qtWindow->view()->close(); // what the window manager's close button asks for
    EXPECT_EQ(closes, 0) << "reported a turn later";
    turn();
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(qtWindow->isVisible());
    EXPECT_EQ(completions, 0) << "closing is not finishing";

    window->show();
    QQuickItem* finish = findItem(qtWindow->view(), "continueButton");
    ASSERT_NE(finish, nullptr);
    qtWindow->view()->rootObject()->setProperty("currentStep", 3); // Continue reads Finish there
    // The click's own delivery (mouseClick would also run the event loop afterwards).
    QMetaObject::invokeMethod(finish, "clicked");
    EXPECT_EQ(completions, 0) << "never inside the click";
    turn();
    EXPECT_EQ(completions, 1);
}

TEST_F(ShellTest, PreferencesComeToTheFrontOrOpenAnewOnGeneral)
{
    QtApplicationShell shell(host);
    shell.showPreferences();
    QtAppWindow* first = views().preferencesWindow();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->view(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(first->view()));
    EXPECT_EQ(first->view()->minimumSize(), QSize(500, 450));
    EXPECT_FALSE(first->view()->flags().testFlag(Qt::WindowStaysOnTopHint));
    QObject* root = first->view()->rootObject();
    root->setProperty("currentIndex", 3);

    shell.showPreferences();
    EXPECT_EQ(views().preferencesWindow(), first) << "an open window is brought to the front";
    EXPECT_EQ(root->property("currentIndex").toInt(), 3);

    first->close();
    shell.showPreferences();
    ASSERT_NE(views().preferencesWindow(), nullptr);
    EXPECT_EQ(views().preferencesWindow()->view()->rootObject()->property("currentTab").toString(), "general");
}

TEST_F(ShellTest, PreferencesOpenedBesideTheOnboardingFloatAboveIt)
{
    QtApplicationShell shell(host);
    WindowOptions options;
    options.title = "Welcome to Quilo";
    options.width = 500;
    options.height = 580;
    options.level = windowLevel::floating;
    auto onboarding = shell.createOnboardingWindow(options, [] {}, [] {});
    onboarding->show();
    shell.showPreferences();
    ASSERT_NE(views().preferencesWindow(), nullptr);
    EXPECT_TRUE(views().preferencesWindow()->view()->flags().testFlag(Qt::WindowStaysOnTopHint));
}

} // namespace
} // namespace quilo::test

// SPDX-License-Identifier: GPL-3.0-or-later
#include "surfaces/SurfacesFixture.h"
#include "ui/QtAppWindow.h"
#include "ui/QtUpdatePrompt.h"
#include "ui/UpdateWindowModel.h"

#include <QQuickItem>
#include <QQuickView>
#include <QTest>

namespace quilo::test {
namespace {

using UpdatePromptTest = SurfacesFixture;
using Kind = UpdatePromptState::Kind;

// The window opens only when the updater presents a state; progress reaches an open window and
// never reopens a closed one; its Download button reaches the updater; its OK closes it.
TEST_F(UpdatePromptTest, OpensOnPresentFollowsRefreshesWhileOpenAndHandsBackDownload)
{
    QtUpdatePrompt prompt(views());
    int downloads = 0;
    prompt.setDownloadAction([&] { ++downloads; });
    prompt.refresh({.kind = Kind::checking});
    EXPECT_FALSE(prompt.isOpen());
    EXPECT_EQ(prompt.window(), nullptr);

    prompt.present({.kind = Kind::available, .version = "1.10", .build = "3"});
    ASSERT_NE(prompt.window(), nullptr);
    QQuickView* view = prompt.window()->view();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    EXPECT_EQ(view->title(), "Software Update");
    EXPECT_EQ(view->size(), QSize(420, 170));
    auto* title = view->rootObject()->findChild<QQuickItem*>(QStringLiteral("updateTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->property("text").toString(), "Quilo 1.10 is available");

    auto* download = view->rootObject()->findChild<QQuickItem*>(QStringLiteral("downloadButton"));
    ASSERT_NE(download, nullptr);
    QMetaObject::invokeMethod(download, "clicked");
    EXPECT_EQ(downloads, 1);

    prompt.refresh({.kind = Kind::downloading, .version = "1.10", .progress = 0.25});
    EXPECT_EQ(title->property("text").toString(), "Downloading Quilo 1.10…");
    EXPECT_FALSE(download->isVisible());

    auto* close = view->rootObject()->findChild<QQuickItem*>(QStringLiteral("closeUpdateButton"));
    ASSERT_NE(close, nullptr);
    QMetaObject::invokeMethod(close, "clicked");
    EXPECT_FALSE(prompt.isOpen());
    prompt.refresh({.kind = Kind::downloaded, .version = "1.10", .message = "/tmp/q.deb"});
    EXPECT_FALSE(prompt.isOpen());
    EXPECT_EQ(prompt.model()->state().kind, Kind::downloading) << "a closed window is not updated";
}

} // namespace
} // namespace quilo::test

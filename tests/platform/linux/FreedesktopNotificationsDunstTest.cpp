// SPDX-License-Identifier: GPL-3.0-or-later
// One notification with actions end to end against a real notification server: dunst on a
// private Xorg (dummy driver) and a private session bus. dunst's context menu runs a command
// of ours instead of dmenu, which picks "Skip" the way a user would.
#include "platform/linux/FreedesktopNotifications.h"

#include "DBusTestBus.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include <signal.h>

namespace quilo {
namespace {

using test::DBusTestBus;
using test::TempDir;

constexpr int waitMs = 20000; // a bound for a broken test, not a timing expectation

// A private Xorg from the repository's script; ended by its PID.
class PrivateXorg {
public:
    PrivateXorg()
    {
        QProcess script;
        script.start(QStringLiteral(QT_TESTCASE_SOURCEDIR "/../scripts/private-xorg"), {QStringLiteral("1")});
        if (!script.waitForFinished(waitMs) || script.exitCode() != 0)
            return;
        const auto out = QString::fromUtf8(script.readAllStandardOutput());
        const auto match =
            QRegularExpression(QStringLiteral("DISPLAY=(\\S+) XORG_PID=(\\d+) XORG_DIR=(\\S+)")).match(out);
        if (!match.hasMatch())
            return;
        display = match.captured(1);
        pid = match.captured(2).toLongLong();
        dir = match.captured(3).toStdString();
    }
    ~PrivateXorg()
    {
        if (pid > 0) {
            ::kill(static_cast<pid_t>(pid), SIGTERM);
            // Not our child (the script started it): wait for it to go.
            (void)QTest::qWaitFor([&] { return ::kill(static_cast<pid_t>(pid), 0) != 0; }, 5000);
        }
        if (!dir.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        }
    }
    bool isRunning() const { return pid > 0; }

    QString display;
    qint64 pid = 0;
    std::filesystem::path dir;
};

TEST(FreedesktopNotificationsDunstTest, SkipChosenInDunstIsTheSkipResponse)
{
    const auto dunst = QStandardPaths::findExecutable(QStringLiteral("dunst"));
    const auto dunstctl = QStandardPaths::findExecutable(QStringLiteral("dunstctl"));
    if (dunst.isEmpty() || dunstctl.isEmpty())
        GTEST_SKIP() << "dunst is not installed";
    DBusTestBus bus;
    if (!bus.isRunning())
        GTEST_SKIP() << "no private D-Bus bus: " << bus.error().toStdString();
    PrivateXorg xorg;
    if (!xorg.isRunning())
        GTEST_SKIP() << "no private Xorg";

    TempDir dir;
    const auto menu = QString::fromStdString((dir.path() / "menu").string());
    {
        QFile script(menu);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\ngrep -m1 -F '#Skip '\n");
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    }
    const auto config = QString::fromStdString((dir.path() / "dunstrc").string());
    {
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("[global]\n    dmenu = %1\n").arg(menu).toUtf8());
    }
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), xorg.display);
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());

    QProcess server;
    server.setProcessEnvironment(environment);
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.start(dunst, {QStringLiteral("-config"), config});
    ASSERT_TRUE(server.waitForStarted(waitMs));

    FreedesktopNotifications notifications(bus.connect());
    notifications.setNotificationCategories(
        {{"BREAK_REMINDER", {{"SKIP_BREAK", "Skip"}, {"SNOOZE_BREAK", "Snooze 5 min"}}}});
    std::vector<NotificationResponse> responses;
    auto subscription =
        notifications.onResponse([&](const NotificationResponse& r, std::function<void()> done) {
            responses.push_back(r);
            done();
        });

    // dunst takes the name once it has connected to the X server.
    bool granted = false;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            bool answered = false;
            notifications.requestAuthorization({}, [&](bool g, const auto&) {
                answered = true;
                granted = g;
            });
            return QTest::qWaitFor([&] { return answered; }, waitMs) && granted;
        },
        waitMs))
        << server.readAll().toStdString();

    notifications.present({"break", "Time for a break", "Look away for a moment", "BREAK_REMINDER", false});
    // Once a later request is answered, the Notify answer (the id) has arrived too.
    bool answered = false;
    notifications.requestAuthorization({}, [&](bool, const auto&) { answered = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, waitMs));

    QProcess context;
    context.setProcessEnvironment(environment);
    context.start(dunstctl, {QStringLiteral("context")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !responses.empty(); }, waitMs))
        << server.readAll().toStdString();
    EXPECT_EQ(responses.front(), (NotificationResponse{"break", "SKIP_BREAK"}));

    (void)QTest::qWaitFor([&] { return context.state() == QProcess::NotRunning; }, waitMs);
    server.terminate();
    if (!server.waitForFinished(5000))
        server.kill();
    server.waitForFinished(5000);
}

} // namespace
} // namespace quilo

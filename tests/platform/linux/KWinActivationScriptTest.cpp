// SPDX-License-Identifier: GPL-3.0-or-later
// The KWin script Quilo installs, run in a JavaScript engine with stand-ins for what KWin gives
// its scripts (`workspace` with its activation signal, `callDBus` answering the bus's
// NameHasOwner): what it sends to Quilo for each activation.
#include "QtTestApp.h"

#include <QFile>
#include <QJSEngine>

#include <gtest/gtest.h>

#include <string>

namespace quilo {
namespace {

// KWin's globals as the script uses them; `calls` lists each callDBus as "member(arguments)".
const QString kwinStandIns = QStringLiteral(R"js(
    var calls = [];
    var quiloRunning = true;
    var activated = null;
    var workspace = {
        activeWindow: { resourceClass: "zoom", resourceName: "zoom", caption: "Zoom Meeting" },
        windowActivated: { connect: function (handler) { activated = handler; } }
    };
    function callDBus(service, path, iface, member) {
        var args = Array.prototype.slice.call(arguments, 4);
        var callback = typeof args[args.length - 1] === "function" ? args.pop() : null;
        calls.push(service + " " + member + "(" + args.join(",") + ")");
        if (callback && member === "NameHasOwner")
            callback(quiloRunning);
    }
)js");

class KWinActivationScriptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QFile file(QStringLiteral(QUILO_KWIN_SCRIPT));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        script = QString::fromUtf8(file.readAll());
        ASSERT_FALSE(engine.evaluate(kwinStandIns).isError());
    }
    void run()
    {
        const QJSValue result = engine.evaluate(script, QStringLiteral("quilo-activation.js"));
        ASSERT_FALSE(result.isError()) << result.toString().toStdString();
    }
    std::string calls()
    {
        return engine.evaluate(QStringLiteral("calls.join('; ')")).toString().toStdString();
    }

    QCoreApplication& app = test::qtTestApp();
    QJSEngine engine;
    QString script;
};

TEST_F(KWinActivationScriptTest, EachActivationReachesARunningQuiloWithClassAndNameOnly)
{
    run();
    // The window active when the script starts, then a new one, then none (the desktop).
    engine.evaluate(QStringLiteral("activated({ resourceClass: 'org.kde.konsole', resourceName: 'konsole', "
                                   "caption: 'secret plans' })"));
    engine.evaluate(QStringLiteral("activated(null)"));
    EXPECT_EQ(calls(), "org.freedesktop.DBus NameHasOwner(app.quilo.Quilo); "
                       "app.quilo.Quilo WindowActivated(zoom,zoom); "
                       "org.freedesktop.DBus NameHasOwner(app.quilo.Quilo); "
                       "app.quilo.Quilo WindowActivated(org.kde.konsole,konsole); "
                       "org.freedesktop.DBus NameHasOwner(app.quilo.Quilo); "
                       "app.quilo.Quilo WindowActivated(,)");
}

TEST_F(KWinActivationScriptTest, AQuiloThatIsGoneIsNotStartedAgain)
{
    engine.evaluate(QStringLiteral("quiloRunning = false"));
    run();
    engine.evaluate(QStringLiteral("activated(workspace.activeWindow)"));
    EXPECT_EQ(calls(), "org.freedesktop.DBus NameHasOwner(app.quilo.Quilo); "
                       "org.freedesktop.DBus NameHasOwner(app.quilo.Quilo)");
}

} // namespace
} // namespace quilo

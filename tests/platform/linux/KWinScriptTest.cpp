// SPDX-License-Identifier: GPL-3.0-or-later
// Quilo's KWin script against a fake of KWin's scripting (/Scripting and the script objects
// beneath it) on a private bus: what is loaded, run and unloaded, also after a Quilo that did
// not quit left its script behind.
#include "platform/linux/KWinScript.h"

#include "DBusTestBus.h"
#include "FakeDBusService.h"

#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace quilo {
namespace {

using test::DBusTestBus;
using test::FakeDBusService;

constexpr int waitMs = 10000; // a bound for a broken test, not a timing expectation
const QString plugin = QStringLiteral("quilo-activation");
const QString path = QStringLiteral("/usr/share/quilo/kwin/quilo-activation.js");

// KWin's scripting: a loaded plugin name is refused a second time (-1) until it is unloaded.
class FakeScripting {
public:
    explicit FakeScripting(QDBusConnection connection, bool leftOver)
        : service(std::move(connection), QStringLiteral("org.kde.KWin")), loaded(leftOver)
    {
        service.handle(QStringLiteral("/Scripting"),
                       [this](const QDBusMessage& call) -> std::optional<QDBusMessage> {
                           if (call.member() == QLatin1String("unloadScript"))
                               return call.createReply(std::exchange(loaded, false));
                           if (call.member() == QLatin1String("loadScript")) {
                               if (loaded || refuse)
                                   return call.createReply(-1);
                               loaded = true;
                               return call.createReply(++lastId);
                           }
                           return call.createErrorReply(QDBusError::UnknownMethod, call.member());
                       });
        for (int id = 1; id <= 3; ++id)
            service.handle(
                QStringLiteral("/Scripting/Script%1").arg(id),
                [](const QDBusMessage& call) -> std::optional<QDBusMessage> { return call.createReply(); });
    }
    std::vector<QString> members() const
    {
        std::vector<QString> names;
        for (const QDBusMessage& call : service.calls())
            names.push_back(call.path() + u' ' + call.member());
        return names;
    }

    FakeDBusService service;
    bool loaded;
    bool refuse = false;
    int lastId = 0;
};

class KWinScriptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!bus.isRunning())
            GTEST_SKIP() << "no private D-Bus bus: " << bus.error().toStdString();
    }
    DBusTestBus bus;
};

TEST_F(KWinScriptTest, TheScriptIsLoadedRunAndUnloaded)
{
    for (const bool leftOver : {false, true}) {
        SCOPED_TRACE(leftOver ? "a script left behind by a Quilo that did not quit" : "a fresh KWin");
        FakeScripting kwin(bus.connect(), leftOver);
        KWinScript script(bus.connect(), plugin);
        script.load(path);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !kwin.service.calls(QStringLiteral("run")).empty(); }, waitMs));
        const auto loads = kwin.service.calls(QStringLiteral("loadScript"));
        ASSERT_EQ(loads.size(), 1u);
        EXPECT_EQ(loads.front().arguments(), (QVariantList{path, plugin}));
        EXPECT_EQ(kwin.service.calls(QStringLiteral("run")).front().path(),
                  QStringLiteral("/Scripting/Script1"));

        script.unload();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !kwin.loaded; }, waitMs));
        const std::vector<QString> expected{"/Scripting unloadScript", "/Scripting loadScript",
                                            "/Scripting/Script1 run", "/Scripting unloadScript"};
        EXPECT_EQ(kwin.members(), expected);
    }
}

TEST_F(KWinScriptTest, AScriptKWinWillNotLoadIsSaidAndNeverRun)
{
    FakeScripting kwin(bus.connect(), false);
    kwin.refuse = true;
    testing::internal::CaptureStderr();
    {
        KWinScript script(bus.connect(), plugin);
        script.load(path);
        // Asked once, and once more after KWin had time to let go of an old one.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return kwin.service.calls(QStringLiteral("loadScript")).size() == 2; }, waitMs));
        QTest::qWait(100);
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(kwin.service.calls(QStringLiteral("run")).empty());
    EXPECT_NE(said.find("breaks are not held back for meetings"), std::string::npos) << said;
}

TEST_F(KWinScriptTest, WithoutKWinTheStartSaysSoAndQuittingDoesNotHang)
{
    testing::internal::CaptureStderr();
    KWinScript script(bus.connect(), plugin);
    script.load(path);
    QTest::qWait(200);
    script.unload();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("cannot reach KWin's scripting"), std::string::npos) << said;
}

} // namespace
} // namespace quilo

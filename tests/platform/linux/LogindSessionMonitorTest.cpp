// SPDX-License-Identifier: GPL-3.0-or-later
// The session's lock and the machine's sleep from a logind on a private bus.
#include "platform/linux/LogindSessionMonitor.h"

#include "DBusTestBus.h"
#include "FakeDBusService.h"
#include "QtTestApp.h"

#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quilo {
namespace {

const QString managerPath = QStringLiteral("/org/freedesktop/login1");
const QString sessionPath = QStringLiteral("/org/freedesktop/login1/session/_32");
const QString sessionInterface = QStringLiteral("org.freedesktop.login1.Session");
constexpr int waitMs = 5000;

// logind's manager and one session. `knowsAuto` false is an older logind, which answers
// GetSession("auto") with an error and only finds the caller's session by its PID;
// `lockedHint` is what the session's LockedHint property holds.
class FakeLogind {
public:
    explicit FakeLogind(test::DBusTestBus& bus, bool knowsAuto = true, QVariant lockedHint = false)
        : m_service(bus.connect(), QStringLiteral("org.freedesktop.login1")),
          m_lockedHint(std::move(lockedHint))
    {
        m_service.handle(managerPath, [knowsAuto](const QDBusMessage& call) -> std::optional<QDBusMessage> {
            const bool found = call.member() == QStringLiteral("GetSessionByPID") ||
                               (call.member() == QStringLiteral("GetSession") && knowsAuto &&
                                call.arguments().value(0).toString() == QStringLiteral("auto"));
            if (!found)
                return call.createErrorReply(QStringLiteral("org.freedesktop.login1.NoSuchSession"),
                                             "no session");
            return call.createReply(QVariant::fromValue(QDBusObjectPath(sessionPath)));
        });
        m_service.handle(sessionPath, [this](const QDBusMessage& call) -> std::optional<QDBusMessage> {
            if (call.member() == QStringLiteral("Get") &&
                call.arguments().value(1).toString() == QStringLiteral("LockedHint"))
                return call.createReply(QVariant::fromValue(QDBusVariant(m_lockedHint)));
            return call.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), "no");
        });
    }
    bool ready() const { return m_service.ownsName(); }

    void lockedHintChanges(const QVariant& value)
    {
        m_lockedHint = value;
        m_service.emitSignal(
            sessionPath, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("PropertiesChanged"),
            {sessionInterface, QVariantMap{{QStringLiteral("LockedHint"), value}}, QStringList{}});
    }
    void request(const char* lockOrUnlock)
    {
        m_service.emitSignal(sessionPath, sessionInterface, QString::fromLatin1(lockOrUnlock));
    }
    void prepareForSleep(bool starting)
    {
        m_service.emitSignal(managerPath, QStringLiteral("org.freedesktop.login1.Manager"),
                             QStringLiteral("PrepareForSleep"), {starting});
    }

private:
    test::FakeDBusService m_service;
    QVariant m_lockedHint;
};

class LogindSessionMonitorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::qtTestApp();
        ASSERT_TRUE(bus.isRunning()) << bus.error().toStdString();
    }

    std::unique_ptr<LogindSessionMonitor> makeMonitor()
    {
        auto monitor = std::make_unique<LogindSessionMonitor>(bus.address(), [this] { return asleep; });
        subscriptions.push_back(monitor->onLockedChanged(
            [this](bool locked) { events.push_back(locked ? "locked" : "unlocked"); }));
        subscriptions.push_back(monitor->onWillSleep([this] { events.push_back("will sleep"); }));
        subscriptions.push_back(monitor->onDidWake([this](double slept) {
            events.push_back("woke after " + std::to_string(static_cast<int>(slept)));
        }));
        return monitor;
    }
    bool waitForEvents(std::size_t count)
    {
        return QTest::qWaitFor([&] { return events.size() >= count; }, waitMs);
    }

    test::DBusTestBus bus;
    double asleep = 100; // the sleep clock: seconds asleep since boot
    std::vector<std::string> events;
    std::vector<Subscription> subscriptions;
};

TEST_F(LogindSessionMonitorTest, FollowsTheLockedHintAndTheLockRequests)
{
    FakeLogind logind(bus, true, true);
    ASSERT_TRUE(logind.ready());
    auto monitor = makeMonitor();
    ASSERT_TRUE(waitForEvents(1)) << "the session's state at start";
    EXPECT_TRUE(monitor->isLocked());
    EXPECT_EQ(monitor->sessionPath(), sessionPath);

    logind.lockedHintChanges(false);
    logind.request("Lock");
    logind.request("Lock"); // the locker asked twice: one change
    logind.lockedHintChanges(true);
    logind.request("Unlock");
    logind.lockedHintChanges(QStringLiteral("yes")); // not a boolean: ignored
    logind.lockedHintChanges(false);
    logind.request("Lock");
    ASSERT_TRUE(waitForEvents(5));
    QTest::qWait(100);
    EXPECT_EQ(events, (std::vector<std::string>{"locked", "unlocked", "locked", "unlocked", "locked"}));
}

TEST_F(LogindSessionMonitorTest, AnOlderLogindFindsTheSessionByThePid)
{
    FakeLogind logind(bus, false, true);
    auto monitor = makeMonitor();
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_TRUE(monitor->isLocked());
    EXPECT_EQ(monitor->sessionPath(), sessionPath);
}

TEST_F(LogindSessionMonitorTest, SleepIsMeasuredBySleepClockWhateverTheReportsDid)
{
    FakeLogind logind(bus);
    auto monitor = makeMonitor();
    QTest::qWait(100);
    logind.prepareForSleep(true);
    ASSERT_TRUE(waitForEvents(1));
    asleep += 3600;
    logind.prepareForSleep(false);
    ASSERT_TRUE(waitForEvents(2));
    // The next sleep's report of starting is only seen after it: the measure still holds.
    asleep += 5;
    logind.prepareForSleep(true);
    logind.prepareForSleep(false);
    ASSERT_TRUE(waitForEvents(4));
    EXPECT_EQ(events,
              (std::vector<std::string>{"will sleep", "woke after 3600", "will sleep", "woke after 5"}));
}

TEST_F(LogindSessionMonitorTest, WithoutLogindTheSessionIsNeverLocked)
{
    auto monitor = makeMonitor();
    QTest::qWait(200);
    EXPECT_FALSE(monitor->isLocked());
    EXPECT_TRUE(monitor->sessionPath().isEmpty());
    EXPECT_TRUE(events.empty());
}

} // namespace
} // namespace quilo

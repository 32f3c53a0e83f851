// SPDX-License-Identifier: GPL-3.0-or-later
// The notification backend against fake notification servers on a private bus: what it asks
// the server, what it makes of the server's signals, and how it copes with a server that is
// absent, broken or silent.
#include "platform/linux/FreedesktopNotifications.h"

#include "DBusTestBus.h"
#include "FakeDBusService.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMetaType>
#include <QDBusServiceWatcher>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quilo {
namespace {

using test::DBusTestBus;
using test::FakeDBusService;

constexpr int waitMs = 10000; // a bound for a broken test, not a timing expectation
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");

NotificationCategory breakReminder()
{
    return {"BREAK_REMINDER", {{"SKIP_BREAK", "Skip"}, {"SNOOZE_BREAK", "Snooze 5 min"}}};
}

NotificationRequest breakRequest(std::string identifier)
{
    return {std::move(identifier), "Time for a break", "Look away for a moment", "BREAK_REMINDER", true};
}

// A notification server that answers as told, hands out ids from `firstId` on and records
// every call.
class FakeNotificationServer {
public:
    enum class Answer { normally, withError, never, notifyFails };

    FakeNotificationServer(QDBusConnection connection, QStringList capabilities,
                           Answer answer = Answer::normally, uint firstId = 100)
        : m_service(std::move(connection), QStringLiteral("org.freedesktop.Notifications")),
          m_capabilities(std::move(capabilities)), m_answer(answer), m_nextId(firstId)
    {
        m_service.handle(path, [this](const QDBusMessage& call) -> std::optional<QDBusMessage> {
            switch (m_answer) {
            case Answer::never:
                return std::nullopt;
            case Answer::withError:
                return call.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"),
                                             QStringLiteral("the server is broken"));
            case Answer::normally:
                break;
            case Answer::notifyFails:
                if (call.member() == QLatin1String("Notify"))
                    return call.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.LimitsExceeded"),
                                                 QStringLiteral("too many notifications"));
                break;
            }
            if (call.member() == QLatin1String("GetCapabilities"))
                return call.createReply(QVariant(m_capabilities));
            if (call.member() == QLatin1String("Notify"))
                return call.createReply(QVariant(m_nextId++));
            return call.createErrorReply(QDBusError::UnknownMethod, call.member());
        });
    }

    bool isUp() const { return m_service.ownsName(); }
    FakeDBusService& service() { return m_service; }
    std::vector<QDBusMessage> notifies() const { return m_service.calls(QStringLiteral("Notify")); }
    void invokeAction(uint id, const QString& key)
    {
        m_service.emitSignal(path, interface, QStringLiteral("ActionInvoked"), {id, key});
    }
    void close(uint id, uint reason)
    {
        m_service.emitSignal(path, interface, QStringLiteral("NotificationClosed"), {id, reason});
    }

private:
    FakeDBusService m_service;
    QStringList m_capabilities;
    Answer m_answer;
    uint m_nextId;
};

// Every response the backend delivers, completing each at once.
struct ResponseLog {
    explicit ResponseLog(UserNotifications& notifications)
        : subscription(notifications.onResponse(
              [this](const NotificationResponse& response, std::function<void()> completion) {
                  responses.push_back(response);
                  completion();
              }))
    {
    }
    bool has(const std::string& notification) const
    {
        return std::any_of(responses.begin(), responses.end(),
                           [&](const auto& r) { return r.notificationIdentifier == notification; });
    }
    std::vector<NotificationResponse> responses;
    Subscription subscription;
};

// Returns once every answer the server sent before now has reached `notifications`: the
// server answers in order, so the answer to a new capabilities request comes after them.
void settle(UserNotifications& notifications)
{
    bool answered = false;
    notifications.requestAuthorization({}, [&](bool, const auto&) { answered = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, waitMs));
}

class FreedesktopNotificationsTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!bus.isRunning())
            GTEST_SKIP() << "no private D-Bus bus: " << bus.error().toStdString();
    }

    DBusTestBus bus;
};

// ---------------------------------------------------------------------------------------------
// Permission

struct PermissionCase {
    const char* name;
    enum class Server { answering, erring, silent, absent, noBus } server;
    bool granted;
    const char* errorContains; // in the description; null when no error is expected
    int errorCode;             // QDBusError type, or -1 to skip the check
};

class NotificationPermissionTest : public FreedesktopNotificationsTest,
                                   public testing::WithParamInterface<PermissionCase> {};

TEST_P(NotificationPermissionTest, AnswerComesOnceFromTheEventLoop)
{
    const auto& c = GetParam();
    std::unique_ptr<FakeNotificationServer> server;
    using Server = PermissionCase::Server;
    if (c.server == Server::answering || c.server == Server::erring || c.server == Server::silent) {
        const auto answer = c.server == Server::answering ? FakeNotificationServer::Answer::normally
                            : c.server == Server::erring  ? FakeNotificationServer::Answer::withError
                                                          : FakeNotificationServer::Answer::never;
        server =
            std::make_unique<FakeNotificationServer>(bus.connect(), QStringList{"body", "actions"}, answer);
        ASSERT_TRUE(server->isUp());
    }
    const QDBusConnection connection =
        c.server == Server::noBus
            ? QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/quilo-test-bus"),
                                            QStringLiteral("quilo-test-no-bus"))
            : bus.connect();
    // A short call timeout lets the silent server's case end soon.
    FreedesktopNotifications notifications(connection, 300);

    int calls = 0;
    bool granted = false;
    std::optional<PlatformError> error;
    notifications.requestAuthorization({.alert = true, .sound = true, .badge = false},
                                       [&](bool g, const std::optional<PlatformError>& e) {
                                           ++calls;
                                           granted = g;
                                           error = e;
                                       });
    EXPECT_EQ(calls, 0) << "answered inside the call";
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls > 0; }, waitMs));
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();

    EXPECT_EQ(calls, 1);
    EXPECT_EQ(granted, c.granted);
    if (!c.errorContains) {
        EXPECT_FALSE(error);
    } else {
        ASSERT_TRUE(error);
        EXPECT_NE(error->description.find(c.errorContains), std::string::npos) << error->description;
        if (c.errorCode >= 0) {
            EXPECT_EQ(error->code, c.errorCode) << error->description;
        }
    }
    if (c.server == Server::noBus)
        QDBusConnection::disconnectFromBus(QStringLiteral("quilo-test-no-bus"));
}

INSTANTIATE_TEST_SUITE_P(
    Servers, NotificationPermissionTest,
    testing::Values(PermissionCase{"answering", PermissionCase::Server::answering, true, nullptr, -1},
                    PermissionCase{"erring", PermissionCase::Server::erring, false, "the server is broken",
                                   QDBusError::Failed},
                    PermissionCase{"silent", PermissionCase::Server::silent, false, "", QDBusError::NoReply},
                    PermissionCase{"absent", PermissionCase::Server::absent, false,
                                   "org.freedesktop.Notifications", QDBusError::ServiceUnknown},
                    PermissionCase{"noBus", PermissionCase::Server::noBus, false, "",
                                   QDBusError::Disconnected}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Presentation

struct PresentCase {
    const char* name;
    QStringList capabilities;
    std::string category;
    QStringList actions;
};

class NotificationPresentTest : public FreedesktopNotificationsTest,
                                public testing::WithParamInterface<PresentCase> {};

TEST_P(NotificationPresentTest, NotifyCarriesTheCategorysActionsWhenTheServerShowsThem)
{
    const auto& c = GetParam();
    FakeNotificationServer server(bus.connect(), c.capabilities);
    ASSERT_TRUE(server.isUp());
    FreedesktopNotifications notifications(bus.connect());
    notifications.setNotificationCategories({breakReminder()});

    // No permission request first: the capabilities are asked for before the first Notify.
    auto request = breakRequest("break");
    request.categoryIdentifier = c.category;
    notifications.present(request);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.notifies().size() == 1; }, waitMs));

    ASSERT_GE(server.service().calls().size(), 2u);
    EXPECT_EQ(server.service().calls().front().member(), "GetCapabilities");
    const auto args = server.notifies().front().arguments();
    ASSERT_EQ(args.size(), 8);
    EXPECT_EQ(args[0].toString(), "Quilo");
    EXPECT_EQ(args[1].toUInt(), 0u); // replaces nothing
    EXPECT_EQ(args[3].toString(), "Time for a break");
    EXPECT_EQ(args[4].toString(), "Look away for a moment");
    EXPECT_EQ(args[5].toStringList(), c.actions);
    EXPECT_EQ(qdbus_cast<QVariantMap>(args[6]).value("desktop-entry").toString(), "quilo");
    EXPECT_EQ(args[7].toInt(), -1);
}

INSTANTIATE_TEST_SUITE_P(Capabilities, NotificationPresentTest,
                         testing::Values(PresentCase{"withActions",
                                                     {"body", "actions"},
                                                     "BREAK_REMINDER",
                                                     {"SKIP_BREAK", "Skip", "SNOOZE_BREAK", "Snooze 5 min"}},
                                         PresentCase{"serverWithoutActions", {"body"}, "BREAK_REMINDER", {}},
                                         PresentCase{
                                             "unregisteredCategory", {"body", "actions"}, "OTHER", {}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FreedesktopNotificationsTest, PresentingTheSameIdentifierAgainReplacesTheShownNotification)
{
    FakeNotificationServer server(bus.connect(), {"body", "actions"});
    FreedesktopNotifications notifications(bus.connect());
    notifications.present(breakRequest("break"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.notifies().size() == 1; }, waitMs));
    settle(notifications); // the first id is known
    notifications.present(breakRequest("break"));
    notifications.present(breakRequest("other"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.notifies().size() == 3; }, waitMs));
    EXPECT_EQ(server.notifies()[1].arguments()[1].toUInt(), 100u);
    EXPECT_EQ(server.notifies()[2].arguments()[1].toUInt(), 0u);
}

// ---------------------------------------------------------------------------------------------
// Responses

struct ResponseCase {
    const char* name;
    std::function<void(FakeNotificationServer& server, QDBusConnection& stranger)> signal; // about id 100
    std::vector<std::string> actions; // the responses expected for notification "break"
};

class NotificationResponseTest : public FreedesktopNotificationsTest,
                                 public testing::WithParamInterface<ResponseCase> {};

TEST_P(NotificationResponseTest, OnlyOurNotificationsAnswerAndEachAtMostOnce)
{
    const auto& c = GetParam();
    FakeNotificationServer server(bus.connect(), {"body", "actions"});
    QDBusConnection stranger = bus.connect();
    FreedesktopNotifications notifications(bus.connect());
    notifications.setNotificationCategories({breakReminder()});
    ResponseLog log(notifications);

    notifications.present(breakRequest("break"));   // id 100
    notifications.present(breakRequest("barrier")); // id 101
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.notifies().size() == 2; }, waitMs));

    c.signal(server, stranger);
    // Anything another client sent has passed the bus once this round trip returns.
    stranger.call(QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                 "org.freedesktop.DBus", "GetId"),
                  QDBus::Block);
    // The server's signals arrive in the order it sent them: once the barrier's response is
    // here, every response to the signals under test is too.
    server.invokeAction(101, "SKIP_BREAK");
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.has("barrier"); }, waitMs));

    std::vector<std::string> actions;
    for (const auto& r : log.responses) {
        if (r.notificationIdentifier == "break")
            actions.push_back(r.actionIdentifier);
    }
    EXPECT_EQ(actions, c.actions);
}

void strangerSends(QDBusConnection& stranger, const QString& name, const QVariantList& args)
{
    auto message = QDBusMessage::createSignal(path, interface, name);
    message.setArguments(args);
    stranger.send(message);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, NotificationResponseTest,
    testing::Values(
        ResponseCase{"skip", [](auto& s, auto&) { s.invokeAction(100, "SKIP_BREAK"); }, {"SKIP_BREAK"}},
        ResponseCase{"snooze", [](auto& s, auto&) { s.invokeAction(100, "SNOOZE_BREAK"); }, {"SNOOZE_BREAK"}},
        ResponseCase{"bodyClicked", [](auto& s, auto&) { s.invokeAction(100, "default"); }, {"default"}},
        ResponseCase{"dismissed", [](auto& s, auto&) { s.close(100, 2); }, {"dismiss"}},
        ResponseCase{"expired", [](auto& s, auto&) { s.close(100, 1); }, {}},
        ResponseCase{"closedByCall", [](auto& s, auto&) { s.close(100, 3); }, {}},
        ResponseCase{"actionThenClose",
                     [](auto& s, auto&) {
                         s.invokeAction(100, "SNOOZE_BREAK");
                         s.close(100, 2);
                     },
                     {"SNOOZE_BREAK"}},
        ResponseCase{"closedThenLateAction",
                     [](auto& s, auto&) {
                         s.close(100, 1);
                         s.invokeAction(100, "SKIP_BREAK");
                     },
                     {}},
        ResponseCase{"actionNotOffered", [](auto& s, auto&) { s.invokeAction(100, "DELETE_ALL"); }, {}},
        ResponseCase{"otherApplicationsId", [](auto& s, auto&) { s.invokeAction(42, "SKIP_BREAK"); }, {}},
        ResponseCase{"forgedByAnotherClient",
                     [](auto&, auto& stranger) {
                         strangerSends(stranger, "ActionInvoked", {100u, QStringLiteral("SKIP_BREAK")});
                         strangerSends(stranger, "NotificationClosed", {100u, 2u});
                     },
                     {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FreedesktopNotificationsTest, ANewServerNeitherAnswersForTheOldOnesIdsNorKeepsItsCapabilities)
{
    auto first = std::make_unique<FakeNotificationServer>(bus.connect(), QStringList{"body", "actions"});
    QDBusConnection client = bus.connect();
    FreedesktopNotifications notifications(client);
    notifications.setNotificationCategories({breakReminder()});
    ResponseLog log(notifications);
    notifications.present(breakRequest("break")); // id 100 on the first server
    ASSERT_TRUE(QTest::qWaitFor([&] { return first->notifies().size() == 1; }, waitMs));
    settle(notifications);

    // The server exits and another takes its place. A watcher on the backend's connection
    // sees the new owner after the backend has seen the old one go.
    QDBusServiceWatcher watcher("org.freedesktop.Notifications", client,
                                QDBusServiceWatcher::WatchForRegistration);
    bool replaced = false;
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceRegistered, [&] { replaced = true; });
    first.reset();
    FakeNotificationServer second(bus.connect(), {"body"}, FakeNotificationServer::Answer::normally, 500);
    ASSERT_TRUE(second.isUp());
    ASSERT_TRUE(QTest::qWaitFor([&] { return replaced; }, waitMs));
    notifications.present(breakRequest("barrier")); // id 500
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.notifies().size() == 1; }, waitMs));

    EXPECT_EQ(second.service().calls().front().member(), "GetCapabilities");
    EXPECT_EQ(second.notifies().front().arguments()[5].toStringList(), QStringList{}); // no "actions" now
    second.invokeAction(100, "SKIP_BREAK"); // the second server's 100 is not our notification
    second.close(500, 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.has("barrier"); }, waitMs));
    EXPECT_FALSE(log.has("break"));
}

TEST_F(FreedesktopNotificationsTest, AFailedNotifyIsAbsorbedAndLeavesNothingToAnswerFor)
{
    FakeNotificationServer server(bus.connect(), {"body", "actions"},
                                  FakeNotificationServer::Answer::notifyFails);
    FreedesktopNotifications notifications(bus.connect());
    ResponseLog log(notifications);
    notifications.present(breakRequest("break"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.notifies().size() == 1; }, waitMs));
    settle(notifications);

    server.close(100, 2); // the id the refused notification would have had
    settle(notifications);
    EXPECT_TRUE(log.responses.empty());
}

} // namespace
} // namespace quilo

// SPDX-License-Identifier: GPL-3.0-or-later
// Reduced motion from a fake settings portal on a private bus standing in for the session bus.
#include "platform/linux/PortalReducedMotion.h"

#include "DBusTestBus.h"
#include "FakeDBusService.h"

#include <QDBusVariant>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <map>
#include <utility>

namespace quilo {
namespace {

using test::DBusTestBus;
using test::FakeDBusService;

constexpr int waitMs = 10000; // a bound for a broken test, not a timing expectation
const QString path = QString::fromLatin1(PortalReducedMotion::objectPath);
const QString interface = QString::fromLatin1(PortalReducedMotion::interfaceName);

using Settings = std::map<std::pair<QString, QString>, QVariant>;

// The portal's Settings interface over a fixed table: Read answers the value wrapped in one
// more variant, as the portal does, or NotFound for a key it does not have.
class FakePortal {
public:
    FakePortal(QDBusConnection connection, Settings settings, bool wrapTwice = true)
        : m_service(std::move(connection), QString::fromLatin1(PortalReducedMotion::serviceName)),
          m_settings(std::move(settings))
    {
        m_service.handle(path, [this, wrapTwice](const QDBusMessage& call) -> std::optional<QDBusMessage> {
            const auto arguments = call.arguments();
            if (call.member() != QLatin1String("Read") || arguments.size() != 2)
                return call.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                             "no");
            const auto found = m_settings.find({arguments[0].toString(), arguments[1].toString()});
            if (found == m_settings.end())
                return call.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                             "Requested setting not found");
            const QVariant value = QVariant::fromValue(QDBusVariant(found->second));
            return call.createReply(wrapTwice ? QVariant::fromValue(QDBusVariant(value)) : value);
        });
    }

    bool isUp() const { return m_service.ownsName(); }
    int reads() const { return static_cast<int>(m_service.calls(QStringLiteral("Read")).size()); }
    void change(const QString& nameSpace, const QString& key, const QVariant& value)
    {
        m_service.emitSignal(path, interface, QStringLiteral("SettingChanged"),
                             {nameSpace, key, QVariant::fromValue(QDBusVariant(value))});
    }

private:
    FakeDBusService m_service;
    Settings m_settings;
};

const QString gnome = QStringLiteral("org.gnome.desktop.interface");
const QString kde = QStringLiteral("org.kde.kdeglobals.KDE");
const QString appearance = QStringLiteral("org.freedesktop.appearance");
const QString animations = QStringLiteral("enable-animations");
const QString factor = QStringLiteral("AnimationDurationFactor");
const QString reduced = QStringLiteral("reduced-motion");

TEST(PortalReducedMotion, FollowsWhatEachDesktopSays)
{
    DBusTestBus bus;
    if (!bus.isRunning())
        GTEST_SKIP() << bus.error().toStdString();
    const struct {
        const char* name;
        Settings settings;
        bool reduce;
        bool wrapTwice = true;
    } cases[] = {
        {"GNOME with animations", {{{gnome, animations}, true}}, false},
        {"GNOME without animations", {{{gnome, animations}, false}}, true},
        {"GNOME, answered as ReadOne does", {{{gnome, animations}, false}}, true, false},
        {"KDE at normal speed", {{{kde, factor}, 1.0}}, false},
        {"KDE instant", {{{kde, factor}, 0.0}}, true},
        {"KDE instant, as the text of kdeglobals", {{{kde, factor}, QStringLiteral("0")}}, true},
        {"KDE slower", {{{kde, factor}, QStringLiteral("2.5")}}, false},
        {"the portal's own preference", {{{appearance, reduced}, 1u}}, true},
        {"no preference", {{{appearance, reduced}, 0u}}, false},
        {"one of several asking is enough",
         {{{appearance, reduced}, 0u}, {{gnome, animations}, false}},
         true},
        {"values of another type are not an answer",
         {{{gnome, animations}, QStringLiteral("false")},
          {{kde, factor}, QStringLiteral("fast")},
          {{appearance, reduced}, QStringLiteral("1")}},
         false},
        {"a portal without these keys", {}, false},
    };
    for (const auto& c : cases) {
        FakePortal portal(bus.connect(), c.settings, c.wrapTwice);
        ASSERT_TRUE(portal.isUp());
        PortalReducedMotion motion(bus.connect());
        ASSERT_TRUE(QTest::qWaitFor([&] { return motion.hasRead(); }, waitMs)) << c.name;
        EXPECT_EQ(portal.reads(), 3) << c.name;
        EXPECT_EQ(motion.reduceMotion.get(), c.reduce) << c.name;
    }
}

TEST(PortalReducedMotion, WithoutAPortalMotionStaysOn)
{
    DBusTestBus bus;
    if (!bus.isRunning())
        GTEST_SKIP() << bus.error().toStdString();
    PortalReducedMotion motion(bus.connect());
    ASSERT_TRUE(QTest::qWaitFor([&] { return motion.hasRead(); }, waitMs));
    EXPECT_FALSE(motion.reduceMotion.get());
    PortalReducedMotion disconnected(QDBusConnection(QStringLiteral("not-connected")));
    EXPECT_FALSE(disconnected.reduceMotion.get());
}

TEST(PortalReducedMotion, FollowsLiveChangesFromThePortalOnly)
{
    DBusTestBus bus;
    if (!bus.isRunning())
        GTEST_SKIP() << bus.error().toStdString();
    FakePortal portal(bus.connect(), {{{gnome, animations}, true}});
    PortalReducedMotion motion(bus.connect());
    int notifications = 0;
    Subscription counting = motion.reduceMotion.changes([&](bool) { ++notifications; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return motion.hasRead(); }, waitMs));
    ASSERT_FALSE(motion.reduceMotion.get());

    portal.change(gnome, animations, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return motion.reduceMotion.get(); }, waitMs));
    portal.change(gnome, QStringLiteral("gtk-theme"), QStringLiteral("Adwaita-dark")); // not ours
    portal.change(gnome, animations, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !motion.reduceMotion.get(); }, waitMs));
    EXPECT_EQ(notifications, 2) << "told only of changes";

    // Another client sending the same signal is not the portal.
    FakeDBusService impostor(bus.connect(), QStringLiteral("org.example.Impostor"));
    impostor.emitSignal(path, interface, QStringLiteral("SettingChanged"),
                        {gnome, animations, QVariant::fromValue(QDBusVariant(false))});
    portal.change(kde, factor, 1.0); // a marker behind it: once it has arrived, so has the other
    QTest::qWait(200);
    EXPECT_FALSE(motion.reduceMotion.get());
}

} // namespace
} // namespace quilo

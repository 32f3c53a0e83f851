// SPDX-License-Identifier: GPL-3.0-or-later
#include "FakeStatusNotifierWatcher.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusVariant>

namespace quilo::test {

namespace {

const QString watcherInterface = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString defaultItemPath = QStringLiteral("/StatusNotifierItem");

const QString introspection = QStringLiteral(R"(
<interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
  <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
  <signal name="StatusNotifierHostRegistered"/>
</interface>)");

} // namespace

FakeStatusNotifierWatcher::FakeStatusNotifierWatcher(QDBusConnection connection)
    : m_service(std::move(connection), watcherInterface)
{
    m_service.handle(
        watcherPath, [this](const QDBusMessage& call) { return handle(call); }, introspection);
}

std::optional<QDBusMessage> FakeStatusNotifierWatcher::handle(const QDBusMessage& call)
{
    const auto args = call.arguments();
    // Qt's tray asks through a QDBusInterface, which learns the properties by introspection.
    if (call.interface() == QLatin1String("org.freedesktop.DBus.Introspectable"))
        return call.createReply(QStringLiteral("<node>") + introspection + QStringLiteral("</node>"));
    if (call.interface() == propertiesInterface) {
        if (call.member() == QLatin1String("Get") && args.size() == 2) {
            const QVariant value = property(args.at(1).toString());
            if (!value.isValid())
                return call.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"),
                                             args.at(1).toString());
            return call.createReply(QVariant::fromValue(QDBusVariant(value)));
        }
        if (call.member() == QLatin1String("GetAll")) {
            QVariantMap all;
            for (const char* name :
                 {"RegisteredStatusNotifierItems", "IsStatusNotifierHostRegistered", "ProtocolVersion"})
                all.insert(QString::fromLatin1(name), property(QString::fromLatin1(name)));
            return call.createReply(QVariant::fromValue(all));
        }
        return call.createErrorReply(QDBusError::NotSupported, QStringLiteral("read-only properties"));
    }
    if (call.member() == QLatin1String("RegisterStatusNotifierItem") && args.size() == 1) {
        // The argument is the item's bus name (its object then sits at /StatusNotifierItem) or,
        // for some toolkits, an object path on the caller's own connection.
        const QString given = args.at(0).toString();
        Item item =
            given.startsWith(QLatin1Char('/')) ? Item{call.service(), given} : Item{given, defaultItemPath};
        m_items.push_back(item);
        m_service.emitSignal(watcherPath, watcherInterface, QStringLiteral("StatusNotifierItemRegistered"),
                             {item.service + item.path});
        return call.createReply();
    }
    if (call.member() == QLatin1String("RegisterStatusNotifierHost"))
        return call.createReply();
    return call.createErrorReply(QDBusError::UnknownMethod, call.member());
}

QVariant FakeStatusNotifierWatcher::property(const QString& name) const
{
    if (name == QLatin1String("RegisteredStatusNotifierItems"))
        return registeredItems();
    if (name == QLatin1String("IsStatusNotifierHostRegistered"))
        return true;
    if (name == QLatin1String("ProtocolVersion"))
        return 0;
    return {};
}

QStringList FakeStatusNotifierWatcher::registeredItems() const
{
    QStringList names;
    for (const auto& item : m_items)
        names << item.service + item.path;
    return names;
}

QString FakeStatusNotifierWatcher::activate(QDBusConnection caller, const Item& item, int x, int y)
{
    auto call = QDBusMessage::createMethodCall(
        item.service, item.path, QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Activate"));
    call << x << y;
    const QDBusMessage reply = caller.call(call, QDBus::Block, 10000);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return {};
    return reply.errorName() + QStringLiteral(": ") + reply.errorMessage();
}

} // namespace quilo::test

// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ControlInterface.h"

#include "app/ProductInfo.h"
#include "breaks/BreakTimer.h"
#include "core/SettingsManager.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QTimer>

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>
#include <type_traits>
#include <variant>

namespace quilo {

namespace {

const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

std::optional<double> asNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return double(value.toLongLong());
    case QMetaType::ULongLong:
        return double(value.toULongLong());
    default:
        return std::nullopt;
    }
}

// An integer value clamped to [low, high]; doubles are accepted when finite (and truncated).
std::optional<qlonglong> asCount(const QVariant& value, qlonglong low, qlonglong high)
{
    switch (value.typeId()) {
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return std::clamp<qlonglong>(value.toLongLong(), low, high);
    case QMetaType::ULongLong:
        return value.toULongLong() > quint64(high)
                   ? high
                   : std::clamp<qlonglong>(qlonglong(value.toULongLong()), low, high);
    case QMetaType::Double: {
        const double d = value.toDouble();
        if (!std::isfinite(d))
            return std::nullopt;
        return qlonglong(std::clamp(std::trunc(d), double(low), double(high)));
    }
    default:
        return std::nullopt;
    }
}

bool anyArgumentTooLarge(const QVariantList& arguments)
{
    for (const QVariant& argument : arguments) {
        QVariant value = argument;
        if (value.userType() == qMetaTypeId<QDBusVariant>())
            value = value.value<QDBusVariant>().variant();
        if (value.typeId() == QMetaType::QString &&
            value.toString().size() > ControlInterface::maxStringArgument)
            return true;
        if (value.typeId() == QMetaType::QByteArray || value.typeId() == QMetaType::QStringList ||
            value.userType() == qMetaTypeId<QDBusArgument>())
            return true; // no argument of this interface is a container
    }
    return false;
}

void replyWith(const QDBusConnection& connection, const QDBusMessage& message, const QDBusMessage& reply)
{
    if (message.isReplyRequired())
        connection.send(reply);
}

void refuse(const QDBusConnection& connection, const QDBusMessage& message, QDBusError::ErrorType type,
            const QString& text)
{
    replyWith(connection, message, message.createErrorReply(type, text));
}

} // namespace

// One property: the setting behind it (none for the read-only break state), what reading it
// gives when the stored value is out of range, and the range of an integer.
struct ControlInterface::Property {
    using Setting =
        std::variant<std::monostate, Published<double> SettingsManager::*, Published<bool> SettingsManager::*,
                     Published<std::int64_t> SettingsManager::*>;
    const char* name;
    const char* signature;
    Setting setting;
    double ifNaN = 0;            // a fraction: what a stored NaN means
    qlonglong low = 0, high = 0; // an integer: its range
};

const std::vector<ControlInterface::Property>& ControlInterface::properties()
{
    using S = SettingsManager;
    static const std::vector<Property> table{
        // A NaN brightness is applied as full brightness, a NaN warmth as none.
        {"Brightness", "d", &S::unifiedBrightness, 1.0},
        {"WarmthLevel", "d", &S::warmthLevel, 0.0},
        {"AutoWarmth", "b", &S::autoWarmthEnabled},
        {"Grayscale", "b", &S::grayscaleEnabled},
        {"BreakTimerEnabled", "b", &S::breakTimerEnabled},
        {"BreakIntervalMinutes", "x", &S::breakIntervalMinutes, 0, BreakTimer::minimumIntervalMinutes,
         BreakTimer::maximumIntervalMinutes},
        {"BreakDurationSeconds", "x", &S::breakDurationSeconds, 0, BreakTimer::minimumDurationSeconds,
         BreakTimer::maximumDurationSeconds},
        {"BreakState", "s", {}},
        {"BreakPauseReason", "s", {}},
        // Read on demand: not announced with PropertiesChanged (it changes every second).
        {"BreakSecondsRemaining", "d", {}},
    };
    return table;
}

const ControlInterface::Property* ControlInterface::findProperty(const QString& name)
{
    for (const Property& property : properties()) {
        if (name == QLatin1String(property.name))
            return &property;
    }
    return nullptr;
}

// The methods, each one of the application's actions.
const std::map<QString, std::function<void()> ControlActions::*>& ControlInterface::methods()
{
    static const std::map<QString, std::function<void()> ControlActions::*> table{
        {QStringLiteral("OpenPopover"), &ControlActions::openPopover},
        {QStringLiteral("OpenPreferences"), &ControlActions::openPreferences},
        {QStringLiteral("SkipBreak"), &ControlActions::skipBreak},
        {QStringLiteral("SnoozeBreak"), &ControlActions::snoozeBreak},
        {QStringLiteral("Quit"), &ControlActions::quit},
    };
    return table;
}

ControlInterface::ControlInterface(SettingsManager& settings, ControlActions actions, QObject* parent)
    : QDBusVirtualObject(parent), m_settings(settings), m_actions(std::move(actions))
{
    for (const Property& property : properties()) {
        std::visit(
            [this, &property](auto member) {
                if constexpr (!std::is_same_v<decltype(member), std::monostate>) {
                    m_subscriptions.push_back((m_settings.*member).changes([this, &property](const auto&) {
                        announce({{QString::fromLatin1(property.name), read(property)}});
                    }));
                }
            },
            property.setting);
    }
}

ControlInterface::~ControlInterface()
{
    if (m_connection.isConnected()) {
        m_connection.unregisterObject(QString::fromLatin1(product::controlObjectPath));
        m_connection.unregisterService(QString::fromLatin1(product::controlServiceName));
    }
}

bool ControlInterface::registerOn(QDBusConnection connection)
{
    if (!connection.isConnected())
        return false;
    // Claim the name first: a second instance must not export anything before it knows it is
    // the only one.
    auto* bus = connection.interface();
    const auto reply = bus->registerService(QString::fromLatin1(product::controlServiceName),
                                            QDBusConnectionInterface::DontQueueService,
                                            QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered)
        return false;
    if (!connection.registerVirtualObject(QString::fromLatin1(product::controlObjectPath), this)) {
        bus->unregisterService(QString::fromLatin1(product::controlServiceName));
        return false;
    }
    m_connection = connection;
    return true;
}

void ControlInterface::breakStateChanged()
{
    // The countdown publishes every second; announcing each tick would wake every listener
    // (and this process's bus thread) once a second. Only a change of the state itself is
    // announced; the remaining seconds are read on demand.
    const QString state = m_actions.breakState ? m_actions.breakState() : QStringLiteral("idle");
    const QString reason = m_actions.breakPauseReason ? m_actions.breakPauseReason() : QString();
    QVariantMap changed;
    if (state != m_announcedBreakState)
        changed.insert(QStringLiteral("BreakState"), state);
    if (reason != m_announcedPauseReason)
        changed.insert(QStringLiteral("BreakPauseReason"), reason);
    if (changed.isEmpty())
        return;
    m_announcedBreakState = state;
    m_announcedPauseReason = reason;
    announce(changed);
}

QString ControlInterface::introspect(const QString&) const
{
    QString xml =
        QStringLiteral("  <interface name=\"%1\">\n").arg(QLatin1String(product::controlInterfaceName));
    for (const Property& property : properties()) {
        const bool writable = property.setting.index() != 0;
        xml += QStringLiteral("    <property name=\"%1\" type=\"%2\" access=\"%3\"/>\n")
                   .arg(QLatin1String(property.name), QLatin1String(property.signature),
                        writable ? QStringLiteral("readwrite") : QStringLiteral("read"));
    }
    for (const auto& [method, action] : methods())
        xml += QStringLiteral("    <method name=\"%1\"/>\n").arg(method);
    if (m_windowSink)
        xml += QStringLiteral("    <method name=\"WindowActivated\">\n"
                              "      <arg name=\"resourceClass\" type=\"s\" direction=\"in\"/>\n"
                              "      <arg name=\"resourceName\" type=\"s\" direction=\"in\"/>\n"
                              "    </method>\n");
    xml += QStringLiteral("  </interface>\n");
    return xml;
}

bool ControlInterface::handleMessage(const QDBusMessage& message, const QDBusConnection& connection)
{
    if (message.type() != QDBusMessage::MethodCallMessage)
        return false;
    ++m_messagesSinceTrim;
    const QString interface = message.interface();
    if (interface == propertiesInterface) {
        handlePropertyCall(message, connection);
        return true;
    }
    if (interface.isEmpty() || interface == QLatin1String(product::controlInterfaceName)) {
        handleMethodCall(message, connection);
        return true;
    }
    // Introspection and Peer are answered by Qt (with introspect() for this interface).
    if (interface == QLatin1String("org.freedesktop.DBus.Introspectable") ||
        interface == QLatin1String("org.freedesktop.DBus.Peer"))
        return false;
    refuse(connection, message, QDBusError::UnknownInterface,
           QStringLiteral("No interface %1 at %2").arg(interface, message.path()));
    return true;
}

void ControlInterface::handlePropertyCall(const QDBusMessage& message, const QDBusConnection& connection)
{
    const QVariantList arguments = message.arguments();
    const QString member = message.member();
    const QString signature = message.signature();
    if (anyArgumentTooLarge(arguments)) {
        refuse(connection, message, QDBusError::InvalidArgs, QStringLiteral("Argument too large"));
        return;
    }
    const bool ours =
        !arguments.isEmpty() && (arguments[0].toString().isEmpty() ||
                                 arguments[0].toString() == QLatin1String(product::controlInterfaceName));

    if (member == QLatin1String("GetAll") && signature == QLatin1String("s")) {
        if (!ours) {
            refuse(connection, message, QDBusError::UnknownInterface, QStringLiteral("No such interface"));
            return;
        }
        QVariantMap all;
        for (const Property& property : properties())
            all.insert(QString::fromLatin1(property.name), read(property));
        replyWith(connection, message, message.createReply(QVariant::fromValue(all)));
        return;
    }
    if ((member == QLatin1String("Get") && signature == QLatin1String("ss")) ||
        (member == QLatin1String("Set") && signature == QLatin1String("ssv"))) {
        if (!ours) {
            refuse(connection, message, QDBusError::UnknownInterface, QStringLiteral("No such interface"));
            return;
        }
        const Property* property = findProperty(arguments[1].toString());
        if (!property) {
            refuse(connection, message, QDBusError::UnknownProperty,
                   QStringLiteral("No property %1").arg(arguments[1].toString()));
            return;
        }
        if (member == QLatin1String("Get")) {
            replyWith(connection, message,
                      message.createReply(QVariant::fromValue(QDBusVariant(read(*property)))));
            return;
        }
        const QVariant value = arguments[2].value<QDBusVariant>().variant();
        if (property->setting.index() == 0) {
            refuse(connection, message, QDBusError::PropertyReadOnly,
                   QStringLiteral("%1 is read-only").arg(QLatin1String(property->name)));
            return;
        }
        QVariant accepted;
        if (std::holds_alternative<Published<double> SettingsManager::*>(property->setting)) {
            if (auto number = asNumber(value)) {
                if (!std::isfinite(*number)) {
                    refuse(connection, message, QDBusError::InvalidArgs,
                           QStringLiteral("The value must be a finite number"));
                    return;
                }
                accepted = std::clamp(*number, 0.0, 1.0);
            }
        } else if (std::holds_alternative<Published<bool> SettingsManager::*>(property->setting)) {
            if (value.typeId() == QMetaType::Bool)
                accepted = value.toBool();
        } else if (auto count = asCount(value, property->low, property->high)) {
            accepted = *count;
        }
        if (!accepted.isValid()) {
            refuse(connection, message, QDBusError::InvalidArgs,
                   QStringLiteral("%1 takes a value of type %2")
                       .arg(QLatin1String(property->name), QLatin1String(property->signature)));
            return;
        }
        m_pendingWrites[property] = accepted;
        schedule();
        replyWith(connection, message, message.createReply());
        return;
    }
    refuse(connection, message, QDBusError::UnknownMethod,
           QStringLiteral("No method %1 with signature \"%2\"").arg(member, signature));
}

void ControlInterface::handleMethodCall(const QDBusMessage& message, const QDBusConnection& connection)
{
    if (m_windowSink && message.member() == QLatin1String("WindowActivated")) {
        handleWindowReport(message, connection);
        return;
    }
    const auto method = methods().find(message.member());
    if (method == methods().end()) {
        refuse(connection, message, QDBusError::UnknownMethod,
               QStringLiteral("No method %1").arg(message.member()));
        return;
    }
    if (!message.signature().isEmpty()) {
        refuse(connection, message, QDBusError::InvalidArgs,
               QStringLiteral("%1 takes no arguments").arg(message.member()));
        return;
    }
    if (std::find(m_pendingActions.begin(), m_pendingActions.end(), method->second) == m_pendingActions.end())
        m_pendingActions.push_back(method->second);
    schedule();
    replyWith(connection, message, message.createReply());
}

void ControlInterface::acceptWindowReports(
    const QString& reporterName,
    std::function<void(const QString& resourceClass, const QString& resourceName)> sink)
{
    if (!m_connection.isConnected())
        return;
    m_reporterName = reporterName;
    m_windowSink = std::move(sink);
    // Followed from the bus's own NameOwnerChanged, so that a compositor that restarts (or a
    // client that takes the name once it is free) is known by its new unique name at once.
    m_reporterWatch = std::make_unique<QDBusServiceWatcher>(reporterName, m_connection,
                                                            QDBusServiceWatcher::WatchForOwnerChange);
    QObject::connect(
        m_reporterWatch.get(), &QDBusServiceWatcher::serviceOwnerChanged, this,
        [this](const QString&, const QString&, const QString& newOwner) { m_reporterOwner = newOwner; });
    const auto owner = m_connection.interface()->serviceOwner(reporterName);
    m_reporterOwner = owner.isValid() ? owner.value() : QString();
}

// A report of the active window: outside input like any other, and only from the compositor.
void ControlInterface::handleWindowReport(const QDBusMessage& message, const QDBusConnection& connection)
{
    if (m_reporterOwner.isEmpty() || message.service() != m_reporterOwner) {
        refuse(connection, message, QDBusError::AccessDenied,
               QStringLiteral("Only %1 reports the active window").arg(m_reporterName));
        return;
    }
    const QVariantList arguments = message.arguments();
    if (message.signature() != QLatin1String("ss") || anyArgumentTooLarge(arguments)) {
        refuse(connection, message, QDBusError::InvalidArgs,
               QStringLiteral("WindowActivated takes a resource class and a resource name, each at most "
                              "%1 characters")
                   .arg(maxStringArgument));
        return;
    }
    m_pendingWindow.emplace(arguments[0].toString(), arguments[1].toString());
    schedule();
    replyWith(connection, message, message.createReply());
}

QVariant ControlInterface::read(const Property& property) const
{
    if (auto pending = m_pendingWrites.find(&property); pending != m_pendingWrites.end())
        return pending->second;
    struct Reader {
        const ControlInterface& self;
        const Property& property;
        QVariant operator()(std::monostate) const
        {
            if (property.name == std::string_view("BreakPauseReason"))
                return self.m_actions.breakPauseReason ? self.m_actions.breakPauseReason() : QString();
            if (property.signature == std::string_view("s"))
                return self.m_actions.breakState ? self.m_actions.breakState() : QStringLiteral("idle");
            return self.m_actions.secondsRemaining ? self.m_actions.secondsRemaining() : 0.0;
        }
        QVariant operator()(Published<double> SettingsManager::*member) const
        {
            const double value = (self.m_settings.*member).get();
            return std::isnan(value) ? property.ifNaN : std::clamp(value, 0.0, 1.0);
        }
        QVariant operator()(Published<bool> SettingsManager::*member) const
        {
            return (self.m_settings.*member).get();
        }
        QVariant operator()(Published<std::int64_t> SettingsManager::*member) const
        {
            return qlonglong(
                std::clamp<std::int64_t>((self.m_settings.*member).get(), property.low, property.high));
        }
    };
    return std::visit(Reader{*this, property}, property.setting);
}

void ControlInterface::schedule()
{
    if (m_applyPosted)
        return;
    m_applyPosted = true;
    QMetaObject::invokeMethod(
        this, [this] { applyScheduled(); }, Qt::QueuedConnection);
}

void ControlInterface::applyScheduled()
{
    m_applyPosted = false;
    const auto writes = std::exchange(m_pendingWrites, {});
    for (const auto& [property, value] : writes) {
        std::visit(
            [this, &value](auto member) {
                using Member = decltype(member);
                if constexpr (std::is_same_v<Member, Published<double> SettingsManager::*>)
                    m_settings.*member = value.toDouble();
                else if constexpr (std::is_same_v<Member, Published<bool> SettingsManager::*>)
                    m_settings.*member = value.toBool();
                else if constexpr (std::is_same_v<Member, Published<std::int64_t> SettingsManager::*>)
                    m_settings.*member = std::int64_t(value.toLongLong());
            },
            property->setting);
    }
    if (const auto window = std::exchange(m_pendingWindow, std::nullopt); window && m_windowSink)
        m_windowSink(window->first, window->second);
    const auto actions = std::exchange(m_pendingActions, {});
    for (const auto action : actions) {
        if (m_actions.*action)
            (m_actions.*action)();
    }
    // A flood of calls leaves the allocator holding the memory their messages took; once it is
    // over, hand what is free back to the system.
    if (m_messagesSinceTrim > 1000) {
        m_messagesSinceTrim = 0;
        QTimer::singleShot(1000, this, [] { ::malloc_trim(0); });
    }
}

void ControlInterface::announce(const QVariantMap& changed)
{
    if (!m_connection.isConnected())
        return;
    auto signal = QDBusMessage::createSignal(QString::fromLatin1(product::controlObjectPath),
                                             propertiesInterface, QStringLiteral("PropertiesChanged"));
    signal << QString::fromLatin1(product::controlInterfaceName) << changed << QStringList();
    m_connection.send(signal);
}

bool handOverToRunningInstance(QDBusConnection connection)
{
    if (!connection.isConnected())
        return false;
    auto call = QDBusMessage::createMethodCall(
        QString::fromLatin1(product::controlServiceName), QString::fromLatin1(product::controlObjectPath),
        QString::fromLatin1(product::controlInterfaceName), QStringLiteral("OpenPopover"));
    const auto reply = connection.call(call, QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace quilo

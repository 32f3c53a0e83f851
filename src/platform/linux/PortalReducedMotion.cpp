// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/PortalReducedMotion.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <cmath>
#include <cstring>

namespace quilo {

namespace {

// The portal's Read wraps the value in a variant once more (ReadOne does not); a value is
// unwrapped however deep it sits, up to a bound a sane answer never reaches.
QVariant unwrapped(QVariant value)
{
    for (int depth = 0; depth < 4 && value.userType() == qMetaTypeId<QDBusVariant>(); ++depth)
        value = qvariant_cast<QDBusVariant>(value).variant();
    return value;
}

} // namespace

PortalReducedMotion::PortalReducedMotion(QDBusConnection sessionBus, QObject* parent)
    : QObject(parent), m_bus(std::move(sessionBus))
{
    if (!m_bus.isConnected())
        return;
    // Subscribed before reading, so that no change falls between the two. Naming the service
    // makes Qt deliver only signals sent by the owner of the portal's name.
    m_bus.connect(QString::fromLatin1(serviceName), QString::fromLatin1(objectPath),
                  QString::fromLatin1(interfaceName), QStringLiteral("SettingChanged"), this,
                  SLOT(settingChanged(QDBusMessage)));
    for (Key& key : m_keys)
        read(key);
}

void PortalReducedMotion::read(Key& key)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(serviceName), QString::fromLatin1(objectPath),
                                       QString::fromLatin1(interfaceName), QStringLiteral("Read"));
    call << QString::fromLatin1(key.nameSpace) << QString::fromLatin1(key.key);
    ++m_unanswered;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    const std::size_t index = static_cast<std::size_t>(&key - m_keys.data());
    connect(
        watcher, &QDBusPendingCallWatcher::finished, this, [this, index](QDBusPendingCallWatcher* finished) {
            finished->deleteLater();
            --m_unanswered;
            const QDBusMessage reply = finished->reply();
            // A change signalled while the read was under way is newer than its answer.
            Key& key = m_keys[index];
            if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty() || key.signalled)
                return;
            key.reduces = reducesMotion(key, unwrapped(reply.arguments().constFirst()));
            update();
        });
}

void PortalReducedMotion::settingChanged(const QDBusMessage& message)
{
    // (namespace, key, value); anything else is not this signal.
    const QVariantList arguments = message.arguments();
    if (message.signature() != QLatin1String("ssv") || arguments.size() != 3)
        return;
    const QString nameSpace = arguments[0].toString();
    const QString key = arguments[1].toString();
    for (Key& known : m_keys) {
        if (nameSpace == QLatin1String(known.nameSpace) && key == QLatin1String(known.key)) {
            known.signalled = true;
            known.reduces = reducesMotion(known, unwrapped(arguments[2]));
            update();
        }
    }
}

std::optional<bool> PortalReducedMotion::reducesMotion(const Key& key, const QVariant& value)
{
    if (std::strcmp(key.key, "reduced-motion") == 0) {
        if (value.userType() != QMetaType::UInt && value.userType() != QMetaType::Int)
            return std::nullopt;
        return value.toLongLong() == 1;
    }
    if (std::strcmp(key.key, "enable-animations") == 0) {
        if (value.userType() != QMetaType::Bool)
            return std::nullopt;
        return !value.toBool();
    }
    // KDE hands its configuration over as it is written in kdeglobals: a number, or its text.
    bool ok = false;
    const double factor = value.userType() == QMetaType::QString ? value.toString().trimmed().toDouble(&ok)
                          : value.canConvert<double>() && value.userType() != QMetaType::Bool
                              ? value.toDouble(&ok)
                              : 0.0;
    if (!ok || !std::isfinite(factor))
        return std::nullopt;
    return factor <= 0.0;
}

void PortalReducedMotion::update()
{
    bool reduce = false;
    for (const Key& key : m_keys)
        reduce = reduce || key.reduces.value_or(false);
    if (reduce != reduceMotion.get())
        reduceMotion = reduce;
}

} // namespace quilo

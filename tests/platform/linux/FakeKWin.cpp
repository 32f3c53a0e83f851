// SPDX-License-Identifier: GPL-3.0-or-later
#include "FakeKWin.h"

#include <utility>

namespace quilo::test {

FakeKWin::FakeKWin(QDBusConnection connection, QString version, bool effectSupported, bool effectLoaded)
    : m_service(std::move(connection), QStringLiteral("org.kde.KWin")), m_effectLoaded(effectLoaded)
{
    m_service.handle(QStringLiteral("/KWin"),
                     [version](const QDBusMessage& call) -> std::optional<QDBusMessage> {
                         return call.createReply(
                             QStringLiteral("KWin Support Information:\n\nVersion\n=======\nKWin version: ") +
                             version + QStringLiteral("\nQt Version: 6.8.2\n"));
                     });
    m_service.handle(QStringLiteral("/Effects"),
                     [this, effectSupported](const QDBusMessage& call) -> std::optional<QDBusMessage> {
                         const QString member = call.member();
                         if (call.arguments().value(0).toString() != u"colorblindnesscorrection")
                             return call.createReply(false);
                         if (member == u"isEffectSupported")
                             return call.createReply(effectSupported);
                         if (member == u"isEffectLoaded")
                             return call.createReply(m_effectLoaded);
                         if (member == u"loadEffect")
                             m_effectLoaded = true;
                         if (member == u"unloadEffect")
                             m_effectLoaded = false;
                         return call.createReply(true);
                     });
    m_service.handle(QStringLiteral("/Scripting"),
                     [this](const QDBusMessage& call) -> std::optional<QDBusMessage> {
                         if (call.member() == u"loadScript") {
                             m_scriptLoaded = true;
                             return call.createReply(4);
                         }
                         if (call.member() == u"unloadScript")
                             return call.createReply(std::exchange(m_scriptLoaded, false));
                         return call.createErrorReply(QDBusError::UnknownMethod, call.member());
                     });
    m_service.handle(
        QStringLiteral("/Scripting/Script4"),
        [](const QDBusMessage& call) -> std::optional<QDBusMessage> { return call.createReply(); });
}

std::vector<QString> FakeKWin::effectChanges() const
{
    std::vector<QString> names;
    for (const QDBusMessage& call : m_service.calls()) {
        if (call.path() == u"/Effects" && !call.member().startsWith(u"isEffect"))
            names.push_back(call.member());
    }
    return names;
}

QString FakeKWin::reportWindow(const QVariantList& arguments, std::optional<QDBusConnection> connection)
{
    auto call =
        QDBusMessage::createMethodCall(QStringLiteral("app.quilo.Quilo"), QStringLiteral("/app/quilo/Quilo"),
                                       QStringLiteral("app.quilo.Quilo1"), QStringLiteral("WindowActivated"));
    call.setArguments(arguments);
    const QDBusMessage reply = connection.value_or(m_service.connection()).call(call, QDBus::Block, 10000);
    return reply.type() == QDBusMessage::ErrorMessage ? reply.errorName() : QString();
}

} // namespace quilo::test

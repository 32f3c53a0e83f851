// SPDX-License-Identifier: GPL-3.0-or-later
#include "FakeDBusService.h"

namespace quilo::test {

// One served path: QDBusVirtualObject hands over every message addressed to it, unparsed.
class FakeDBusService::Object : public QDBusVirtualObject {
public:
    Object(FakeDBusService& owner, Handler handler, QString xml)
        : m_owner(owner), m_handler(std::move(handler)), m_xml(std::move(xml))
    {
    }

    QString introspect(const QString&) const override { return m_xml; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.type() != QDBusMessage::MethodCallMessage)
            return false;
        m_owner.m_calls.push_back(message);
        if (auto answer = m_handler(message)) {
            QDBusConnection(connection).send(*answer);
        }
        return true;
    }

private:
    FakeDBusService& m_owner;
    Handler m_handler;
    QString m_xml;
};

FakeDBusService::FakeDBusService(QDBusConnection connection, QString serviceName)
    : m_connection(std::move(connection)), m_serviceName(std::move(serviceName))
{
}

FakeDBusService::~FakeDBusService()
{
    for (const auto& path : std::as_const(m_paths))
        m_connection.unregisterObject(path);
    releaseName();
}

void FakeDBusService::handle(const QString& path, Handler handler, QString introspectionXml)
{
    auto object = std::make_unique<Object>(*this, std::move(handler), std::move(introspectionXml));
    m_connection.registerVirtualObject(path, object.get(), QDBusConnection::SingleNode);
    m_paths.append(path);
    m_objects.push_back(std::move(object));
    // The name is claimed only once the first object answers: a client that reacts to the name
    // appearing (NameOwnerChanged) may call at once, and the bus thread would answer such a call
    // with UnknownObject while the object is still being set up.
    if (!m_nameClaimed) {
        m_nameClaimed = true;
        m_ownsName = m_connection.isConnected() && m_connection.registerService(m_serviceName);
    }
}

void FakeDBusService::emitSignal(const QString& path, const QString& interface, const QString& name,
                                 const QVariantList& arguments)
{
    auto message = QDBusMessage::createSignal(path, interface, name);
    message.setArguments(arguments);
    m_connection.send(message);
}

void FakeDBusService::reply(const QDBusMessage& call, const QVariantList& arguments)
{
    m_connection.send(call.createReply(arguments));
}

std::vector<QDBusMessage> FakeDBusService::calls(const QString& member) const
{
    std::vector<QDBusMessage> result;
    for (const auto& call : m_calls) {
        if (call.member() == member)
            result.push_back(call);
    }
    return result;
}

void FakeDBusService::releaseName()
{
    if (m_ownsName && m_connection.isConnected())
        m_connection.unregisterService(m_serviceName);
    m_ownsName = false;
}

} // namespace quilo::test

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quilo::test {

// A fake D-Bus service for backend tests: it owns a well-known name on its own connection (from
// the first `handle` on, so the name never appears before an object answers behind it) and
// answers method calls to the object paths it is given with plain functions, so a test
// writes only the behaviour it needs (and no moc'ed classes):
//
//     FakeDBusService server(bus.connect(), "org.freedesktop.Notifications");
//     server.handle("/org/freedesktop/Notifications", [](const QDBusMessage& call) {
//         return call.createReply(QVariant(QStringList{"body", "actions"}));
//     });
//     server.emitSignal("/org/freedesktop/Notifications", "org.freedesktop.Notifications",
//                       "ActionInvoked", {7u, QString("SKIP_BREAK")});
//
// A handler returns the reply to send (a reply or an error made from the call), or none to leave
// the call unanswered for now — the test may answer later with `reply`, or never (a server that
// hangs). Every call is recorded. Calls are handled on the main thread, so the code under test
// must call asynchronously (or from a nested event loop) or it waits for itself.
class FakeDBusService {
public:
    using Handler = std::function<std::optional<QDBusMessage>(const QDBusMessage& call)>;

    FakeDBusService(QDBusConnection connection, QString serviceName);
    ~FakeDBusService();
    FakeDBusService(const FakeDBusService&) = delete;
    FakeDBusService& operator=(const FakeDBusService&) = delete;

    // Whether the name was obtained at the first `handle` (false when another client owns it
    // already).
    bool ownsName() const { return m_ownsName; }
    QDBusConnection& connection() { return m_connection; }
    const QString& serviceName() const { return m_serviceName; }

    // Serves `path` (and nothing beneath it) with `handler`. `introspectionXml` is the
    // <interface> element(s) returned for Introspect; optional.
    void handle(const QString& path, Handler handler, QString introspectionXml = {});
    // Sends a signal from `path`.
    void emitSignal(const QString& path, const QString& interface, const QString& name,
                    const QVariantList& arguments = {});
    // Answers a call left unanswered by its handler.
    void reply(const QDBusMessage& call, const QVariantList& arguments = {});

    // Every call received, oldest first; `calls(member)` only those of one method.
    const std::vector<QDBusMessage>& calls() const { return m_calls; }
    std::vector<QDBusMessage> calls(const QString& member) const;
    void forgetCalls() { m_calls.clear(); }

    // Releases the name (for the bus the service has gone; clients see NameOwnerChanged).
    void releaseName();

private:
    class Object;

    QDBusConnection m_connection;
    QString m_serviceName;
    bool m_ownsName = false;
    bool m_nameClaimed = false;
    std::vector<std::unique_ptr<Object>> m_objects;
    QStringList m_paths;
    std::vector<QDBusMessage> m_calls;
};

} // namespace quilo::test

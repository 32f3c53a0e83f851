// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>

#include "support/TestEnvironment.h"

#include <memory>

namespace quilo::test {

// A private message bus: a dbus-daemon of this test's own, with a generated configuration that
// lets every client own any name and call anything, and that activates no services (so a name
// nobody owns is simply absent, as on a machine without that service). It stands in for either
// the session or the system bus: code under test is handed a connection to it, or its address.
//
// Starting needs a QCoreApplication; the constructor creates the test process's one on first
// use. When dbus-daemon cannot be started `isRunning()` is false and `error()` says why (tests
// skip). The destructor closes every connection it handed out, then ends the daemon it started
// (by its PID) and waits for it.
class DBusTestBus {
public:
    DBusTestBus();
    ~DBusTestBus();
    DBusTestBus(const DBusTestBus&) = delete;
    DBusTestBus& operator=(const DBusTestBus&) = delete;

    bool isRunning() const { return !m_address.isEmpty(); }
    const QString& error() const { return m_error; }
    // The bus address as clients pass it to connectToBus (e.g. "unix:path=/tmp/…,guid=…").
    const QString& address() const { return m_address; }
    qint64 pid() const;

    // A new connection to the bus, with a unique name of its own; closed when the bus stops (or
    // earlier with `disconnect`).
    QDBusConnection connect();
    // Closes a connection made by `connect`: for the bus it is as if that client exited (its
    // names are released, NameOwnerChanged is sent).
    void disconnect(const QDBusConnection& connection);

private:
    TempDir m_dir; // the configuration and the socket
    std::unique_ptr<QProcess> m_daemon;
    QString m_address;
    QString m_error;
    QStringList m_connectionNames;
};

} // namespace quilo::test

// SPDX-License-Identifier: GPL-3.0-or-later
#include "DBusTestBus.h"

#include "QtTestApp.h"

#include <QFile>

namespace quilo::test {
namespace {

// A bus with no activatable services and no access rules beyond "everyone may do anything":
// the tests own the well-known names themselves.
QByteArray busConfig(const std::filesystem::path& dir)
{
    return QByteArray(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=)") +
           QByteArray(dir.c_str()) + R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
}

constexpr int startTimeoutMs = 10000;
constexpr int stopTimeoutMs = 5000;

} // namespace

DBusTestBus::DBusTestBus()
{
    qtTestApp();

    const auto configPath = m_dir.path() / "bus.conf";
    QFile config(QString::fromStdString(configPath.string()));
    if (!config.open(QIODevice::WriteOnly) || config.write(busConfig(m_dir.path())) < 0) {
        m_error = QStringLiteral("cannot write %1").arg(config.fileName());
        return;
    }
    config.close();

    m_daemon = std::make_unique<QProcess>();
    // The daemon's complaints (e.g. that it may not raise its file limit) go to a log that
    // the error text quotes when starting fails.
    const auto logPath = QString::fromStdString((m_dir.path() / "daemon.log").string());
    m_daemon->setStandardErrorFile(logPath);
    m_daemon->start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                     QStringLiteral("--print-address=1")});
    if (!m_daemon->waitForStarted(startTimeoutMs)) {
        m_error = QStringLiteral("dbus-daemon did not start: ") + m_daemon->errorString();
        m_daemon.reset();
        return;
    }
    // The daemon prints its address, one line, once it listens.
    QByteArray line;
    while (!line.endsWith('\n') && m_daemon->state() == QProcess::Running) {
        if (!m_daemon->canReadLine() && !m_daemon->waitForReadyRead(startTimeoutMs))
            break;
        line += m_daemon->readLine();
    }
    m_address = QString::fromUtf8(line).trimmed();
    if (m_address.isEmpty()) {
        QFile log(logPath);
        log.open(QIODevice::ReadOnly);
        m_error = QStringLiteral("dbus-daemon printed no address: ") + QString::fromLocal8Bit(log.readAll());
    }
}

DBusTestBus::~DBusTestBus()
{
    for (const auto& name : std::as_const(m_connectionNames))
        QDBusConnection::disconnectFromBus(name);
    if (!m_daemon || m_daemon->state() == QProcess::NotRunning)
        return;
    // QProcess signals only the process it started.
    m_daemon->terminate();
    if (!m_daemon->waitForFinished(stopTimeoutMs)) {
        m_daemon->kill();
        m_daemon->waitForFinished(stopTimeoutMs);
    }
}

qint64 DBusTestBus::pid() const
{
    return m_daemon ? m_daemon->processId() : 0;
}

QDBusConnection DBusTestBus::connect()
{
    static int counter = 0;
    const auto name = QStringLiteral("quilo-test-bus-%1").arg(++counter);
    m_connectionNames.append(name);
    return QDBusConnection::connectToBus(m_address, name);
}

void DBusTestBus::disconnect(const QDBusConnection& connection)
{
    const auto name = connection.name();
    if (m_connectionNames.removeOne(name))
        QDBusConnection::disconnectFromBus(name);
}

} // namespace quilo::test

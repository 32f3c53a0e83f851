// SPDX-License-Identifier: GPL-3.0-or-later
#include "PulseTestServer.h"

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTest>

namespace quilo::test {

namespace {

constexpr int startTimeoutMs = 10000;
constexpr int stopTimeoutMs = 5000;

void end(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    // QProcess signals only the process it started.
    process.terminate();
    if (!process.waitForFinished(stopTimeoutMs)) {
        process.kill();
        process.waitForFinished(stopTimeoutMs);
    }
}

} // namespace

PulseTestServer::PulseTestServer()
{
    QDir(QString::fromStdString(m_dir.path().string())).mkpath(QStringLiteral("run"));
    QFile::setPermissions(QString::fromStdString((m_dir.path() / "run").string()),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    start();
}

PulseTestServer::~PulseTestServer()
{
    for (const auto& client : m_clients)
        end(*client);
    stop();
}

QString PulseTestServer::socketPath() const
{
    return QString::fromStdString((m_dir.path() / "native").string());
}

bool PulseTestServer::isRunning() const
{
    return m_server && m_server->state() == QProcess::Running && QFileInfo::exists(socketPath());
}

bool PulseTestServer::start()
{
    const QString dir = QString::fromStdString(m_dir.path().string());
    m_server = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), dir);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir + QStringLiteral("/run"));
    environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"), dir + QStringLiteral("/run"));
    environment.insert(QStringLiteral("PULSE_STATE_PATH"), dir + QStringLiteral("/state"));
    m_server->setProcessEnvironment(environment);
    m_server->setProcessChannelMode(QProcess::MergedChannels);
    m_server->setStandardOutputFile(dir + QStringLiteral("/server.log"), QIODevice::Append);
    // No configuration of the machine's: only the two modules the tests need.
    m_server->start(
        QStringLiteral("pulseaudio"),
        {QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"), QStringLiteral("-n"),
         QStringLiteral("--use-pid-file=no"), QStringLiteral("--disable-shm=yes"),
         QStringLiteral("--log-target=stderr"), QStringLiteral("-L"),
         QStringLiteral("module-native-protocol-unix socket=%1 auth-anonymous=1").arg(socketPath()),
         QStringLiteral("-L"), QStringLiteral("module-null-sink sink_name=null")});
    if (!m_server->waitForStarted(startTimeoutMs)) {
        m_error = QStringLiteral("pulseaudio did not start: ") + m_server->errorString();
        return false;
    }
    if (!QTest::qWaitFor([this] { return isRunning() || m_server->state() != QProcess::Running; },
                         startTimeoutMs)) {
        m_error = QStringLiteral("pulseaudio made no socket");
        return false;
    }
    if (!isRunning()) {
        QFile log(dir + QStringLiteral("/server.log"));
        log.open(QIODevice::ReadOnly);
        m_error = QStringLiteral("pulseaudio ended: ") + QString::fromLocal8Bit(log.readAll());
        return false;
    }
    return true;
}

void PulseTestServer::stop()
{
    if (m_server)
        end(*m_server);
    // A crashed server leaves its socket behind; a clean one removes it. Either way the next
    // start makes it anew.
    QFile::remove(socketPath());
}

qint64 PulseTestServer::startRecording(const QString& binary, const QString& name)
{
    auto client = std::make_unique<QProcess>();
    client->setStandardOutputFile(QProcess::nullDevice());
    client->start(QStringLiteral("pacat"),
                  {QStringLiteral("--record"), QStringLiteral("--server=unix:") + socketPath(),
                   QStringLiteral("--device=null.monitor"),
                   QStringLiteral("--property=application.process.binary=") + binary,
                   QStringLiteral("--property=application.name=") + name});
    if (!client->waitForStarted(startTimeoutMs))
        return 0;
    const qint64 pid = client->processId();
    m_clients.push_back(std::move(client));
    return pid;
}

void PulseTestServer::stopRecording(qint64 pid)
{
    for (const auto& client : m_clients) {
        if (client->processId() == pid)
            end(*client);
    }
}

} // namespace quilo::test

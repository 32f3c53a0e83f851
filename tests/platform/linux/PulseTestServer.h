// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/TestEnvironment.h"

#include <QProcess>
#include <QString>

#include <memory>
#include <vector>

namespace quilo::test {

// A PulseAudio server of this test's own, in user mode, listening on a socket in a private
// folder, with one null sink (whose monitor is the source recording clients read from), and the
// recording clients a test starts against it (pacat, naming itself as the test says). Starting
// needs a QCoreApplication (qtTestApp). When pulseaudio cannot start, `isRunning()` is false
// and `error()` says why. Everything is ended by the PID it was started with.
class PulseTestServer {
public:
    PulseTestServer();
    ~PulseTestServer();
    PulseTestServer(const PulseTestServer&) = delete;
    PulseTestServer& operator=(const PulseTestServer&) = delete;

    // The server's socket (it exists while the server runs).
    QString socketPath() const;
    bool isRunning() const;
    const QString& error() const { return m_error; }

    // Starts the server (again, after `stop`), and waits until its socket answers.
    bool start();
    // Ends the server, as a crash or a restart of the sound server would.
    void stop();

    // A client recording from the null sink's monitor whose stream says it belongs to
    // `binary` (application.process.binary) named `name` (application.name). Returns its PID.
    qint64 startRecording(const QString& binary, const QString& name);
    // Ends the recording client with that PID.
    void stopRecording(qint64 pid);

private:
    TempDir m_dir;
    std::unique_ptr<QProcess> m_server;
    std::vector<std::unique_ptr<QProcess>> m_clients;
    QString m_error;
};

} // namespace quilo::test

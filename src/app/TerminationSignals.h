// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <functional>
#include <memory>

namespace quilo {

// Turns SIGINT, SIGTERM and SIGHUP into a call on the main loop, so that a signal runs the
// normal termination sequence (and the gamma calibration comes back) instead of killing the
// process. The handler only writes a byte to a pipe; everything else happens on the loop.
class TerminationSignals : public QObject {
public:
    explicit TerminationSignals(std::function<void(int signal)> onSignal, QObject* parent = nullptr);
    ~TerminationSignals() override;

private:
    std::function<void(int)> m_onSignal;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

// A write to a socket whose peer has gone (the X server, the compositor, a bus) fails with EPIPE
// and reaches that connection's own error handling instead of ending the process by SIGPIPE,
// which would skip the settings flush and the exit status. A do-nothing handler rather than
// SIG_IGN: the programs Quilo starts get the default action back when they exec.
void surviveBrokenPipes();

}  // namespace quilo

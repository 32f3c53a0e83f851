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

}  // namespace quilo

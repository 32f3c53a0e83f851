// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/RunLoop.h"

#include <QObject>

namespace quilo {

// The main run loop over Qt's event loop. Precise timers (QTimer::PreciseTimer) serve the
// 0.02 s fades and the 1 s countdown; coarse ones let the minute timers be coalesced with other
// wake-ups.
class QtRunLoop : public RunLoop {
public:
    QtRunLoop();
    ~QtRunLoop() override;

    TimePoint now() const override;
    double uptime() const override;
    [[nodiscard]] Timer schedule(double interval, bool repeats, std::function<void()> fn,
                                 TimerPrecision precision = TimerPrecision::precise) override;
    void post(std::function<void()> fn) override;

private:
    QObject m_context; // posted work dies with the loop
};

} // namespace quilo

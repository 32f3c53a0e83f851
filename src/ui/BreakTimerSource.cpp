// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/BreakTimerSource.h"

#include "breaks/BreakTimer.h"

namespace quilo {

BreakTimerSource BreakTimerSource::of(BreakTimer& timer, RunLoop& loop)
{
    return {&timer.phase, [&timer] { return timer.state.get(); },
            [&timer] { return timer.secondsToNextTick(); }, &loop};
}

BreakTimerSource BreakTimerSource::of(Published<BreakState>& state, RunLoop& loop)
{
    return {&state, [&state] { return state.get(); }, [] { return std::optional<double>(); }, &loop};
}

} // namespace quilo

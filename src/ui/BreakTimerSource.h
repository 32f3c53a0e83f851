// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/Published.h"
#include "base/RunLoop.h"
#include "breaks/BreakRecords.h"

#include <functional>
#include <optional>

namespace quilo {

class BreakTimer;

// Where the model reads the break timer: `transitions` is published at every transition (a
// view harness may publish every state there), `current` is the state exact to the second, and
// `secondsToNextTick` says when the countdown or the break next moves (none while neither
// runs, or when every change comes through `transitions`). The model's wake-ups run on `loop`.
struct BreakTimerSource {
    Published<BreakState>* transitions;
    std::function<BreakState()> current;
    std::function<std::optional<double>()> secondsToNextTick;
    RunLoop* loop;

    // The break timer itself: its `phase`, which keeps it asleep, and its state read on demand.
    static BreakTimerSource of(BreakTimer& timer, RunLoop& loop);
    // A state published in full by its owner: nothing moves between publications.
    static BreakTimerSource of(Published<BreakState>& state, RunLoop& loop);
};

} // namespace quilo

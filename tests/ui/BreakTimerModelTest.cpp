// SPDX-License-Identifier: GPL-3.0-or-later
// What the popover's status line and the overlay's ring show, to the second, over a break timer
// that wakes only when something is due.
#include "ui/BreakTimerModel.h"

#include "../breaks/BreakFixture.h"
#include "ui/Formatting.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quilo {
namespace {

using test::BreakFixture;

// One script over two timers: `ticking` is watched every second and is the reference; the model
// reads `quiet`, which nobody else watches, as in the application. `control` is what the
// control interface answers for the seconds remaining, read when asked.
struct Views {
    Views() { quiet.stopLogging(); }

    void both(const std::function<void(BreakFixture&)>& action)
    {
        action(ticking);
        action(quiet);
    }
    // Half a second at a time, checking what is shown at every step; returns how many text
    // changes of the reference fell within the countdown (not at a transition).
    int advance(double seconds)
    {
        int changes = 0;
        for (double done = 0; done < seconds; done += 0.5) {
            const BreakState before = ticking.timer->state.get();
            const std::string text = expectedStatus();
            ticking.loop.advance(0.5);
            quiet.loop.advance(0.5);
            const BreakState after = ticking.timer->state.get();
            if (before.tag() == after.tag() && expectedStatus() != text)
                ++changes;
            expectAgreement();
        }
        return changes;
    }
    std::string expectedStatus() const
    {
        return breakStatusText(ticking.timer->state.get(), ticking.loop.now());
    }
    double control() const { return quiet.timer->state.get().timeRemaining().value_or(0.0); }

    void expectAgreement()
    {
        SCOPED_TRACE(test::clockText(ticking.loop.now()));
        const BreakState reference = ticking.timer->state.get();
        EXPECT_EQ(control(), reference.timeRemaining().value_or(0.0));
        if (!popover.isActive() && !overlay.isActive())
            return;
        EXPECT_EQ(model.statusText().toStdString(), expectedStatus());
        EXPECT_EQ(model.countdownText().toStdString(), breakCountdownText(reference));
        if (reference.tag() == BreakState::Tag::active) {
            EXPECT_EQ(model.timeRemaining(), reference.timeRemaining().value_or(0.0));
        }
    }

    std::uint64_t wakeUps() const { return quiet.loop.firedTimers(); }

    BreakFixture ticking;
    BreakFixture quiet;
    BreakTimerModel model{BreakTimerSource::of(*quiet.timer, quiet.loop)};
    Subscription popover;
    Subscription overlay;
};

TEST(BreakTimerModel, ShownTextsAndTheControlValueAgreeToTheSecond)
{
    Views v;
    v.both([](BreakFixture& f) { f.timer->start(); });
    v.advance(300);
    EXPECT_EQ(v.wakeUps(), 0u) << "nothing shown and nothing due";

    {
        SCOPED_TRACE("the popover opened mid-countdown, at a fraction of a second");
        v.ticking.loop.advance(0.3);
        v.quiet.loop.advance(0.3);
        v.popover = v.model.show();
        v.expectAgreement();
        EXPECT_EQ(v.model.statusText(), "15m left");
        const int changes = v.advance(900);
        EXPECT_EQ(v.model.kind(), BreakTimerModel::Kind::Active);
        // One wake-up per change of the status line, and the timer's own for the break.
        EXPECT_EQ(v.wakeUps(), static_cast<std::uint64_t>(changes) + 1);
    }
    {
        SCOPED_TRACE("the overlay's ring during the break, then a snooze");
        v.overlay = v.model.show();
        v.popover.cancel();
        v.advance(5);
        EXPECT_EQ(v.model.countdownText(), "15s");
        v.both([](BreakFixture& f) { f.timer->snooze(5); });
        v.overlay.cancel();
        v.expectAgreement();
        v.advance(95.5);
        v.popover = v.model.show();
        v.expectAgreement();
        EXPECT_EQ(v.model.statusText(), "Snoozed, 3m left");
        v.advance(205);
        EXPECT_EQ(v.model.statusText(), "20m left");
    }
    {
        SCOPED_TRACE("closed again: the next wake-up is the break");
        v.popover.cancel();
        const auto before = v.wakeUps();
        v.advance(1200);
        EXPECT_EQ(v.model.kind(), BreakTimerModel::Kind::Active);
        EXPECT_EQ(v.wakeUps() - before, 1u);
    }
}

} // namespace
} // namespace quilo

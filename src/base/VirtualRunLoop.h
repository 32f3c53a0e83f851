// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/RunLoop.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>

namespace quilo {

// A run loop on a virtual clock for tests. Nothing happens until `advance` is called; then due
// timers fire in time order (ties in the order they were scheduled), timers scheduled by a
// firing timer included, and the wall clock moves with them. Posted work runs before the next
// timer and at the end of every advance.
class VirtualRunLoop : public RunLoop {
public:
    // 2026-03-02 12:00:00 UTC unless told otherwise.
    explicit VirtualRunLoop(TimePoint start = timePointFromEpoch(1772452800.0));
    ~VirtualRunLoop() override;

    TimePoint now() const override { return m_now; }
    // The seconds advanced since the loop was made; wall-clock jumps do not count.
    double uptime() const override { return secondsBetween(m_start, m_now) - m_jumped; }
    [[nodiscard]] Timer schedule(double interval, bool repeats, std::function<void()> fn,
                                 TimerPrecision precision = TimerPrecision::precise) override;
    void post(std::function<void()> fn) override;

    // Moves the clock forward by `seconds`, firing everything that falls due on the way.
    void advance(double seconds);
    // Runs posted work only (the clock does not move).
    void runPosted();
    // Moves the clock without firing anything (a wall-clock jump, e.g. after sleep).
    void jumpWallClock(double seconds)
    {
        m_now += Seconds(seconds);
        m_jumped += seconds;
    }

    std::size_t pendingTimers() const;
    // Timer callbacks run so far: each is one wake-up of a real loop.
    std::uint64_t firedTimers() const { return m_fired; }
    std::size_t pendingPosts() const { return m_posted.size(); }

private:
    struct Entry;
    class Control;
    using Key = std::pair<TimePoint, std::uint64_t>;

    TimePoint m_start;
    TimePoint m_now;
    double m_jumped = 0;
    std::uint64_t m_fired = 0;
    std::uint64_t m_sequence = 0;
    std::map<Key, std::shared_ptr<Entry>> m_timers;
    std::deque<std::function<void()>> m_posted;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace quilo

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/Time.h"

#include <functional>
#include <memory>

namespace quilo {

// Handle to a scheduled timer. Invalidating it (or dropping the handle) stops the timer; a
// one-shot timer that fired is no longer valid. Invalidating from inside the timer's own
// callback is safe.
class Timer {
public:
    class Control {
    public:
        virtual ~Control() = default;
        virtual void invalidate() = 0;
        virtual bool isValid() const = 0;
    };

    Timer() = default;
    explicit Timer(std::shared_ptr<Control> control) : m_control(std::move(control)) {}
    Timer(Timer&&) noexcept = default;
    Timer& operator=(Timer&& other) noexcept
    {
        if (this != &other) {
            invalidate();
            m_control = std::move(other.m_control);
        }
        return *this;
    }
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;
    ~Timer() { invalidate(); }

    void invalidate()
    {
        if (m_control)
            m_control->invalidate();
        m_control.reset();
    }
    bool isValid() const { return m_control && m_control->isValid(); }

private:
    std::shared_ptr<Control> m_control;
};

enum class TimerPrecision {
    precise, // fades and countdowns: fire on time
    coarse,  // minute timers: may be coalesced by a few percent
};

// The main run loop: the wall clock, timers and posted work, all on the main thread.
class RunLoop {
public:
    virtual ~RunLoop() = default;

    virtual TimePoint now() const = 0;
    // Seconds on a clock that only moves forward and never jumps (the wall clock may be set or
    // stand still while the machine sleeps): what timers measure their intervals against.
    virtual double uptime() const = 0;
    // Calls `fn` every `interval` seconds (repeats) or once after `interval` seconds.
    [[nodiscard]] virtual Timer schedule(double interval, bool repeats, std::function<void()> fn,
                                         TimerPrecision precision = TimerPrecision::precise) = 0;
    // Runs `fn` one turn of the loop later.
    virtual void post(std::function<void()> fn) = 0;

    // The process-wide loop installed by main (or by a test).
    static RunLoop& main();
    static void setMain(RunLoop* loop);
};

} // namespace quilo

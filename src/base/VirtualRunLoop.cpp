// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/VirtualRunLoop.h"

#include <utility>

namespace quilo {

struct VirtualRunLoop::Entry {
    double interval;
    bool repeats;
    std::function<void()> fn;
    bool valid = true;
};

class VirtualRunLoop::Control : public Timer::Control {
public:
    Control(std::weak_ptr<Entry> entry, std::weak_ptr<bool> loopAlive)
        : m_entry(std::move(entry)), m_loopAlive(std::move(loopAlive))
    {
    }
    void invalidate() override
    {
        if (auto e = m_entry.lock())
            e->valid = false;
    }
    bool isValid() const override
    {
        auto e = m_entry.lock();
        return e && e->valid && !m_loopAlive.expired();
    }

private:
    std::weak_ptr<Entry> m_entry;
    std::weak_ptr<bool> m_loopAlive;
};

VirtualRunLoop::VirtualRunLoop(TimePoint start) : m_start(start), m_now(start) {}

VirtualRunLoop::~VirtualRunLoop() = default;

Timer VirtualRunLoop::schedule(double interval, bool repeats, std::function<void()> fn, TimerPrecision)
{
    // A repeating timer with no interval would spin forever; the platform's timers treat that
    // as a tiny interval too.
    if (interval < 1e-4)
        interval = 1e-4;
    auto entry = std::make_shared<Entry>(Entry{interval, repeats, std::move(fn)});
    m_timers.emplace(Key{m_now + Seconds(interval), m_sequence++}, entry);
    return Timer(std::make_shared<Control>(entry, m_alive));
}

void VirtualRunLoop::post(std::function<void()> fn)
{
    m_posted.push_back(std::move(fn));
}

void VirtualRunLoop::runPosted()
{
    // Work posted while draining runs in the same drain: it is still "the next turn" of a loop
    // whose clock has not moved.
    while (!m_posted.empty()) {
        auto fn = std::move(m_posted.front());
        m_posted.pop_front();
        fn();
    }
}

void VirtualRunLoop::advance(double seconds)
{
    const TimePoint target = m_now + Seconds(seconds);
    runPosted();
    for (;;) {
        // Drop invalidated timers lazily.
        while (!m_timers.empty() && !m_timers.begin()->second->valid)
            m_timers.erase(m_timers.begin());
        if (m_timers.empty() || m_timers.begin()->first.first > target)
            break;
        auto node = m_timers.extract(m_timers.begin());
        auto entry = node.mapped();
        m_now = node.key().first;
        if (entry->repeats)
            m_timers.emplace(Key{m_now + Seconds(entry->interval), m_sequence++}, entry);
        else
            entry->valid = false;
        // Copy: the callback may invalidate its own timer, which must not destroy the function
        // while it runs.
        auto fn = entry->fn;
        ++m_fired;
        fn();
        runPosted();
    }
    if (m_now < target)
        m_now = target;
    runPosted();
}

std::size_t VirtualRunLoop::pendingTimers() const
{
    std::size_t n = 0;
    for (const auto& [key, entry] : m_timers)
        n += entry->valid ? 1 : 0;
    return n;
}

} // namespace quilo

// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sim/SimScreens.h"

#include <algorithm>
#include <optional>

namespace quilo {

namespace {

class SimOverlayWindow : public OverlayWindow {
public:
    SimOverlayWindow(RunLoop& loop, std::shared_ptr<OverlayWindowRecord> record)
        : m_loop(loop), m_record(std::move(record))
    {
    }
    ~SimOverlayWindow() override
    {
        dropRunningFade();
        m_record->isShown = false;
        m_record->destroyed = true;
    }

    void show() override
    {
        m_record->isShown = true;
        ++m_record->showCount;
    }
    void close() override
    {
        m_record->isShown = false;
        ++m_record->closeCount;
    }
    void setAlpha(double alpha) override
    {
        dropRunningFade();
        m_record->alpha = alpha;
        m_record->alphaSets.push_back(alpha);
    }
    void animateAlpha(double alpha, double duration, TimingFunction timing,
                      std::function<void()> completion) override
    {
        dropRunningFade();
        m_record->animations.push_back(
            {m_record->alpha, alpha, duration, timing, AlphaAnimation::State::running});
        const std::size_t index = m_record->animations.size() - 1;
        // The timer belongs to this window, so it cannot fire after the window is gone.
        m_fade = m_loop.schedule(duration, false, [this, index, alpha, completion = std::move(completion)] {
            m_record->animations[index].state = AlphaAnimation::State::finished;
            m_record->alpha = alpha;
            m_fadeIndex.reset();
            // Copy: the completion may destroy this window.
            auto done = completion;
            if (done)
                done();
        });
        m_fadeIndex = index;
    }

private:
    void dropRunningFade()
    {
        if (m_fadeIndex)
            m_record->animations[*m_fadeIndex].state = AlphaAnimation::State::dropped;
        m_fadeIndex.reset();
        m_fade.invalidate();
    }

    RunLoop& m_loop;
    std::shared_ptr<OverlayWindowRecord> m_record;
    Timer m_fade;
    std::optional<std::size_t> m_fadeIndex;
};

} // namespace

void SimScreens::typeKey(int keyCode)
{
    std::weak_ptr<bool> alive = m_alive;
    m_loop.post([this, alive, snapshot = *m_monitors, event = KeyEvent{keyCode}] {
        if (!alive.lock())
            return;
        bool consumed = false;
        for (const auto& monitor : snapshot) {
            if (monitor->alive && monitor->handler(event)) {
                consumed = true;
                break;
            }
        }
        m_typed.push_back({event, consumed});
    });
}

std::size_t SimScreens::liveWindowCount() const
{
    return static_cast<std::size_t>(
        std::count_if(m_windows.begin(), m_windows.end(), [](const auto& w) { return !w->destroyed; }));
}

std::unique_ptr<OverlayWindow> SimScreens::createOverlayWindow(const Rect& frame, int level,
                                                               OverlayContent content)
{
    auto record = std::make_shared<OverlayWindowRecord>();
    record->frame = frame;
    record->level = level;
    record->content = std::move(content);
    m_windows.push_back(record);
    return std::make_unique<SimOverlayWindow>(m_loop, std::move(record));
}

Subscription SimScreens::addLocalKeyDownMonitor(std::function<bool(const KeyEvent&)> handler)
{
    auto monitor = std::make_shared<Monitor>(Monitor{std::move(handler), true});
    m_monitors->push_back(monitor);
    std::weak_ptr<Monitors> monitors = m_monitors;
    std::weak_ptr<Monitor> weak = monitor;
    return Subscription([monitors, weak] {
        auto m = weak.lock();
        if (!m)
            return;
        m->alive = false;
        if (auto list = monitors.lock())
            std::erase(*list, m);
    });
}

} // namespace quilo

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/RunLoop.h"
#include "platform/Platform.h"

#include <memory>
#include <vector>

namespace quilo {

struct AlphaAnimation {
    enum class State { running, finished, dropped };
    double from = 0;
    double to = 0;
    double duration = 0;
    TimingFunction timing = TimingFunction::linear;
    State state = State::running;
};

// Everything that happened to one overlay window. Kept after the window is destroyed.
struct OverlayWindowRecord {
    Rect frame{};
    int level = windowLevel::normal;
    OverlayContent content{};
    double alpha = 1; // the settled value: set at once, or a fade's target once it ended
    bool isShown = false;
    int showCount = 0;
    int closeCount = 0;
    bool destroyed = false;
    std::vector<double> alphaSets{}; // every setAlpha, in order
    std::vector<AlphaAnimation> animations{};
};

struct LocalKeyDelivery {
    KeyEvent event{};
    bool consumed = false;
};

// Screens as a list, overlay windows as records. A fade ends on a run-loop timer after its
// duration (advance a VirtualRunLoop to end it), then its completion runs.
class SimScreens : public Screens {
public:
    explicit SimScreens(RunLoop& loop) : m_loop(loop) {}

    // Scripting.
    void setScreens(std::vector<Screen> screens) { m_screens = std::move(screens); }
    // A key-down reaches this application's windows (posted): the monitors see it in order.
    void typeKey(int keyCode);

    // Records.
    const std::vector<std::shared_ptr<OverlayWindowRecord>>& windows() const { return m_windows; }
    std::size_t liveWindowCount() const;
    std::size_t keyMonitorCount() const { return m_monitors->size(); }
    // Every typed key once delivered, and whether a monitor consumed it.
    const std::vector<LocalKeyDelivery>& typedKeys() const { return m_typed; }

    // Screens
    std::vector<Screen> screens() const override { return m_screens; }
    std::unique_ptr<OverlayWindow> createOverlayWindow(const Rect& frame, int level,
                                                       OverlayContent content) override;
    [[nodiscard]] Subscription addLocalKeyDownMonitor(std::function<bool(const KeyEvent&)> handler) override;

private:
    struct Monitor {
        std::function<bool(const KeyEvent&)> handler;
        bool alive = true;
    };
    using Monitors = std::vector<std::shared_ptr<Monitor>>;

    RunLoop& m_loop;
    std::vector<Screen> m_screens;
    std::vector<std::shared_ptr<OverlayWindowRecord>> m_windows;
    std::shared_ptr<Monitors> m_monitors = std::make_shared<Monitors>();
    std::vector<LocalKeyDelivery> m_typed;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace quilo

// SPDX-License-Identifier: GPL-3.0-or-later
#include "breaks/BreakOverlayController.h"

#include "breaks/BreakTimer.h"

namespace quilo {

namespace {

// How long after the fade-out should have ended the clean-up is forced.
constexpr double kHideGrace = 1.0;

} // namespace

BreakOverlayController::BreakOverlayController(BreakTimer& breakTimer, Screens& screens, RunLoop& loop,
                                               NotificationCenter& center)
    : isShowing(false), m_breakTimer(breakTimer), m_screens(screens), m_loop(loop)
{
    m_didStart =
        center.addObserver(BreakTimer::didStartNotification, [this](const Notification&) { showOverlay(); });
    m_didEnd =
        center.addObserver(BreakTimer::didEndNotification, [this](const Notification&) { hideOverlay(); });
    // Stopping the timer during a break posts no end notification; without this the overlay
    // would stay over every screen with nothing left to skip.
    m_stateSubscription = m_breakTimer.phase.changes([this](const BreakState& s) {
        if (s.tag() == BreakState::Tag::idle)
            hideOverlay();
    });
}

BreakOverlayController::~BreakOverlayController() = default;

BreakOverlayController& BreakOverlayController::shared()
{
    static auto* instance = new BreakOverlayController(BreakTimer::shared(), Platform::current().screens,
                                                       RunLoop::main(), NotificationCenter::defaultCenter());
    return *instance;
}

std::vector<Screen> BreakOverlayController::coveredScreens() const
{
    std::vector<Screen> result;
    for (const auto& [screen, window] : m_overlayWindows)
        result.push_back(screen);
    return result;
}

void BreakOverlayController::showOverlay()
{
    if (isShowing.get())
        return;
    isShowing = true;

    std::weak_ptr<bool> alive = m_alive;
    for (const Screen& screen : m_screens.screens()) {
        OverlayContent content;
        content.kind = OverlayContent::Kind::breakOverlay;
        content.onSkip = [this, alive] {
            if (alive.lock())
                m_breakTimer.skipBreak();
        };
        content.onSnooze = [this, alive] {
            if (alive.lock())
                m_breakTimer.snooze(snoozeMinutes);
        };
        auto window =
            m_screens.createOverlayWindow(screen.frame, windowLevel::screenSaver, std::move(content));
        if (!window)
            continue;
        window->setAlpha(0.0);
        window->show();
        window->animateAlpha(1.0, fadeInDuration, TimingFunction::easeInEaseOut, {});
        m_overlayWindows.emplace_back(screen, std::move(window));
    }

    m_fadeInGuard = m_loop.schedule(fadeInDuration, false, [] {});
    m_keyMonitor =
        m_screens.addLocalKeyDownMonitor([this](const KeyEvent& event) { return handleKeyDown(event); });
}

bool BreakOverlayController::handleKeyDown(const KeyEvent& event)
{
    if (event.keyCode != keyCode::space)
        return false;
    if (!m_fadeInGuard.isValid())
        m_breakTimer.skipBreak();
    return true;
}

void BreakOverlayController::hideOverlay()
{
    // A fade-out already running finishes the job; starting another would drop its completions.
    if (!isShowing.get() || m_hiding)
        return;
    m_hiding = true;
    m_fadeInGuard.invalidate();

    m_pendingFades = m_overlayWindows.size();
    if (m_pendingFades == 0) {
        fadeOutCompleted();
        return;
    }
    std::weak_ptr<bool> alive = m_alive;
    for (auto& [screen, window] : m_overlayWindows) {
        OverlayWindow* w = window.get();
        // The window owns its fade, so this completion cannot outlive the window.
        w->animateAlpha(0.0, fadeOutDuration, TimingFunction::easeIn, [this, alive, w] {
            if (!alive.lock())
                return;
            w->close();
            if (m_pendingFades > 0 && --m_pendingFades == 0)
                fadeOutCompleted();
        });
    }
    m_hideWatchdog = m_loop.schedule(fadeOutDuration + kHideGrace, false, [this] {
        m_hideWatchdog.invalidate();
        m_pendingFades = 0;
        cleanUp();
    });
}

void BreakOverlayController::fadeOutCompleted()
{
    // Released outside the fade completions, on a later turn, as every completion has run.
    std::weak_ptr<bool> alive = m_alive;
    m_loop.post([this, alive] {
        if (alive.lock())
            cleanUp();
    });
}

void BreakOverlayController::cleanUp()
{
    if (!m_hiding)
        return;
    m_hideWatchdog.invalidate();
    m_keyMonitor.cancel();
    m_overlayWindows.clear();
    m_hiding = false;
    isShowing = false;
}

} // namespace quilo

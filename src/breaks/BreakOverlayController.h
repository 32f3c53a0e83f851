// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/NotificationCenter.h"
#include "base/Published.h"
#include "base/RunLoop.h"
#include "platform/Platform.h"

#include <memory>
#include <utility>
#include <vector>

namespace quilo {

class BreakTimer;

// Covers every screen with a break overlay while a break runs. It follows the break timer
// through its start and end notifications, and lets the Space bar skip the break while the
// overlay is shown.
//
// Showing lasts from showOverlay() until the last window has faded out; in between a second
// show does nothing and the windows stay those made when the break started (a screen connected
// meanwhile gets none, a removed screen's window is kept until the end).
class BreakOverlayController {
public:
    static constexpr double fadeInDuration = 0.4;
    static constexpr double fadeOutDuration = 0.3;
    static constexpr int snoozeMinutes = 5;

    BreakOverlayController(BreakTimer& breakTimer, Screens& screens, RunLoop& loop,
                           NotificationCenter& center);
    ~BreakOverlayController();
    BreakOverlayController(const BreakOverlayController&) = delete;
    BreakOverlayController& operator=(const BreakOverlayController&) = delete;

    // The process-wide controller over the shared break timer and the current platform's screens.
    static BreakOverlayController& shared();

    Published<bool> isShowing;

    // One window per present screen, faded in, and the Space key monitor.
    void showOverlay();
    // Fades every window out together; once all fades have ended the monitor goes, the windows
    // are released and isShowing becomes false.
    void hideOverlay();

    BreakTimer& breakTimer() const { return m_breakTimer; }
    // The screens that have a window for the break being shown, in the order they were covered.
    std::vector<Screen> coveredScreens() const;

private:
    bool handleKeyDown(const KeyEvent& event);
    void fadeOutCompleted();
    void cleanUp();

    BreakTimer& m_breakTimer;
    Screens& m_screens;
    RunLoop& m_loop;

    std::vector<std::pair<Screen, std::unique_ptr<OverlayWindow>>> m_overlayWindows;
    Subscription m_keyMonitor;
    // Runs for the fade-in: a Space typed while the overlay appears is most likely the end of a
    // word the user was typing, not a wish to skip.
    Timer m_fadeInGuard;
    bool m_hiding = false;
    std::size_t m_pendingFades = 0;
    // Cleans up if a backend never reports the end of a fade-out, so that the overlay can never
    // stay on screen (nor block every later break).
    Timer m_hideWatchdog;

    Subscription m_didStart;
    Subscription m_didEnd;
    Subscription m_stateSubscription;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace quilo

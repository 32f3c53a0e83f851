// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The backends of one session kind behind one small interface, and the factory that assembles
// them. `main` chooses the kind (SessionKind.h), asks the factory for its session and puts the
// session's backends into the Platform; nothing else learns which kind it is.
//
// Adding a kind: a file <Kind>Session.{h,cpp} with a class deriving from `Session` and a
// `make<Kind>Session` function, a case in SessionFactory.cpp, and the kind's detection in
// SessionKind.cpp.

#include "app/session/SessionKind.h"
#include "base/RunLoop.h"
#include "base/Published.h"
#include "base/Signal.h"
#include "platform/common/DesktopNotes.h"
#include "platform/Platform.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace quilo {

class Session {
public:
    virtual ~Session() = default;

    virtual DisplayServer& displayServer() = 0;
    virtual ColorFilter& colorFilter() = 0;
    virtual KeyTap& keyTap() = 0;
    virtual Workspace& workspace() = 0;
    // How long the user has left keyboard and pointer alone, as this kind's display server
    // tells. A kind without it keeps the default: no idle information (the lock and sleep still
    // count as away).
    virtual IdleMonitor& idleMonitor() { return m_noIdleMonitor; }
    // A kind whose desktop drives the displays' brightness itself (KDE Plasma) gives its own
    // backlight; null means the kernel's backlight of the built-in panel.
    virtual Backlight* backlight() { return nullptr; }
    // Brightness the desktop changed on its own (its keys, its applet), as the unified
    // brightness that gives it. A kind without such reports never calls the observer.
    [[nodiscard]] virtual Subscription onBrightnessChangedElsewhere(std::function<void(double unified)>)
    {
        return {};
    }
    // The colour temperature Quilo shows, for a kind whose compositor keeps the temperature
    // itself instead of taking gamma tables (KWin's Night Light). Others ignore it.
    virtual void followTemperature(std::int64_t /*kelvin*/) {}
    // The name of the desktop whose own night-light schedule Quilo leaves alone unless the user
    // lets it take over ("Plasma"); empty for a kind without one to take over.
    virtual std::string desktopScheduleName() const { return {}; }
    // The user's choice to let Quilo's temperature replace that schedule.
    virtual void takeOverDesktopSchedule(bool /*takeOver*/) {}

    // The bus name of the compositor whose own script reports the active window to the control
    // interface (KWin); empty for a kind whose workspace finds it out itself.
    virtual std::string windowReporter() const { return {}; }
    // The active window as that script reported it, from the bus peer owning `windowReporter()`
    // only: its resource class and name, both empty when nothing is active.
    virtual void activeWindowReported(const std::string& /*resourceClass*/,
                                      const std::string& /*resourceName*/)
    {
    }
    // What this kind's desktop keeps for itself, for the views; it may change while running
    // (GNOME's Night Light switching on). The default says nothing.
    virtual Published<DesktopNotes>& desktopNotes() { return m_noNotes; }

    // The display server went away (the X server ended, the compositor quit or crashed).
    // Reported once, on the run loop, with one line naming what was lost; the application
    // quits from there.
    [[nodiscard]] virtual Subscription
    onConnectionLost(std::function<void(const std::string& line)> observer) = 0;

    // The clean end, after the termination sequence has restored the calibration: whatever the
    // kind keeps beside the display server (a guardian, a saved-ramps file) is put away.
    virtual void shutdown() = 0;

private:
    NoIdleMonitor m_noIdleMonitor;
    Published<DesktopNotes> m_noNotes;
};

// The Qt platform plugin this kind's windows belong on ("xcb", "wayland"); used only when the
// user has not chosen one with QT_QPA_PLATFORM.
const char* qtPlatformFor(SessionKind kind);

// Whether this build can assemble the kind's backends.
bool hasBackends(SessionKind kind);

// Checks, before Qt starts, that the kind's display server accepts a connection (Qt's own
// platform plugins abort the process when they cannot connect, instead of letting us say why).
// Empty when it does, else one line saying why not.
std::string checkReachable(SessionKind kind);

// Assembles the kind's backends (a Qt application must exist). `instanceLockFd` is the held
// single-instance lock (-1: none), for a guardian that must hold it while it restores the
// screens. Null, with one line in `whyNot`, when they cannot be made.
std::unique_ptr<Session> makeSession(SessionKind kind, RunLoop& loop, int instanceLockFd,
                                     std::string& whyNot);

} // namespace quilo

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/RunLoop.h"
#include "base/Signal.h"
#include "platform/Platform.h"
#include "platform/common/GammaRamp.h"
#include "platform/x11/GammaGuardian.h"
#include "platform/x11/SavedRampsFile.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

union _XEvent; // XEvent, declared without Xlib.h's macros

namespace quilo {

class X11Connection;
class LogindSleepWatcher;

// Displays and gamma ramps through RandR (1.2 or later).
//
// - Displays are the RandR outputs that drive a CRTC, in the server's output order; the id is
//   the output's XID, the bounds the CRTC's rectangle, the mode the CRTC mode's size. Built-in
//   means an eDP, LVDS or DSI connector. Main is the primary output; when no active output is
//   primary, the first active output is main (the one the desktop puts its panel on).
// - Screen changes (RRScreenChangeNotify and the CRTC and output change notifications) are
//   coalesced into one report, posted on the run loop, after the queries have been refreshed.
// - Tables are resampled to each CRTC's ramp size and installed with XRRSetCrtcGamma; the
//   install is a round trip, so a refused or vanished CRTC is a failure status, never a crash.
//   The last tables of each display are installed again when the server resets its ramp (a
//   mode change, the output moving to another CRTC, resume from sleep through logind's
//   PrepareForSleep, or `reinstallAll`).
// - Calibration is each CRTC's ramp as first seen. It is saved to the saved-ramps file in
//   `$XDG_RUNTIME_DIR/quilo/` before the first install, and a guardian process restores it
//   from there if this process dies. A start that finds that file (an unclean exit whose
//   guardian died too) takes the ramps in it as the calibration instead of the dimmed ramps on
//   screen. Without a usable runtime directory the calibration is kept in memory only (said
//   once on standard error) and no guardian runs.
class X11DisplayServer : public DisplayServer {
public:
    struct Options {
        // Where the `quilo` runtime directory goes; empty: $XDG_RUNTIME_DIR.
        std::filesystem::path runtimeDirectory{};
        // The quilo-guardian executable; empty: no guardian.
        std::filesystem::path guardianExecutable{};
        // Watch logind's PrepareForSleep on the system bus (needs a Qt application).
        bool watchSleep = true;
        // The single-instance lock's descriptor, handed to the guardian (-1: none).
        int instanceLockFd = -1;
    };

    // `connection` and `loop` must outlive this object. Reads the outputs and the calibration
    // at once; installs nothing.
    X11DisplayServer(X11Connection& connection, RunLoop& loop, Options options);
    X11DisplayServer(X11Connection& connection, RunLoop& loop);
    ~X11DisplayServer() override;

    // The clean end: restores the calibration, tells the guardian goodbye and removes the
    // saved-ramps file. Call it once when the application quits (also after SIGINT, SIGTERM or
    // SIGHUP, from the run loop); the destructor calls it too. Safe after the server has gone
    // (then only the guardian and the file are dealt with).
    void shutdown();
    // Installs every display's last tables again, for when the server has reset the ramps
    // behind this process's back (resume from sleep). Nothing when nothing was installed.
    void reinstallAll();

    // The guardian's process id; -1 when none runs (for tests and diagnostics).
    pid_t guardianPid() const { return m_guardian.pid(); }
    // The saved-ramps file; none when the calibration is kept in memory only.
    const std::optional<SavedRampsFile>& savedRampsFile() const { return m_file; }

    // DisplayServer
    std::vector<DisplayId> activeDisplays() const override;
    Rect bounds(DisplayId id) const override;
    bool isMain(DisplayId id) const override;
    bool isBuiltIn(DisplayId id) const override;
    std::optional<DisplayMode> currentMode(DisplayId id) const override;
    int setTransferTables(DisplayId id, std::span<const float> red, std::span<const float> green,
                          std::span<const float> blue) override;
    // Sends every install before one round trip (RandR gamma installs answer nothing on
    // success, so only errors come back, each matched to its request's serial).
    std::vector<int> installTables(std::span<const DisplayTables> installs) override;
    void restoreCalibration() override;
    [[nodiscard]] Subscription onScreenParametersChanged(std::function<void()> observer) override;

private:
    struct Output {
        DisplayId id = 0;
        std::uint32_t crtc = 0;
        std::string name;
        Rect bounds;
        std::optional<DisplayMode> mode;
        bool isMain = false;
        bool isBuiltIn = false;
        int rampSize = 0;
    };
    struct Tables {
        std::vector<float> red, green, blue;
    };

    const Output* find(DisplayId id) const;
    void refreshIfNeeded() const;
    void refresh();
    void captureCalibration(const std::vector<std::uint32_t>& crtcs);
    void handleEvent(::_XEvent& event);
    void deliverScreenChange();
    void reconcileInstalls();
    int install(std::uint32_t crtc, GammaRamp ramp);
    // Queues one XRRSetCrtcGamma; false when it could not even be sent.
    bool send(std::uint32_t crtc, const GammaRamp& ramp);
    bool prepareCrashSafety();
    void restoreCrtc(std::uint32_t crtc);

    X11Connection& m_connection;
    RunLoop& m_loop;
    Options m_options;

    bool m_dirty = true;
    std::vector<Output> m_outputs;
    Signal<> m_observers;
    bool m_reportPosted = false;
    Subscription m_eventHandler;

    CrtcRamps m_calibration;
    // CRTCs whose calibration came from an unclean exit's file: restored even when untouched.
    std::vector<std::uint32_t> m_recovered;
    std::map<DisplayId, Tables> m_lastTables;
    std::map<DisplayId, std::uint32_t> m_installedOn; // output -> CRTC its tables went to
    std::map<std::uint32_t, GammaRamp> m_written;     // CRTC -> ramp this process wrote

    std::optional<SavedRampsFile> m_file;
    bool m_fileChecked = false;
    bool m_crashSafetyReady = false;
    GammaGuardian m_guardian;
    std::unique_ptr<LogindSleepWatcher> m_sleepWatcher;
    bool m_shutDown = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace quilo

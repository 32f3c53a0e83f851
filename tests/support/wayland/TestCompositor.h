// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quilo::test {

// A small Wayland compositor on libwayland-server, for the tests of Wayland clients: it shows
// nothing, but speaks wl_output (version 4, with names), xdg-output, wlr-gamma-control,
// wlr-foreign-toplevel-management and ext-idle-notify (or KWin's older org_kde_kwin_idle) on a
// seat without devices the way wlroots compositors do, and records what clients ask.
// It listens on a socket in $XDG_RUNTIME_DIR (which must be set) and runs on a thread of its
// own; every method may be called from the test's thread and returns once the compositor has
// done it (the events sent are flushed to the clients).
class TestCompositor {
public:
    struct Options {
        bool gammaControl = true;    // offer zwlr_gamma_control_manager_v1
        bool foreignToplevel = true; // offer zwlr_foreign_toplevel_manager_v1
        bool xdgOutput = true;       // offer zxdg_output_manager_v1
        bool idleNotify = true;      // offer ext_idle_notifier_v1
        bool kwinIdle = false;       // offer org_kde_kwin_idle
        std::uint32_t outputVersion = 4;
    };
    struct OutputSpec {
        std::string name;
        int x = 0;
        int y = 0;
        int width = 1920; // the current mode, in pixels; scale 1
        int height = 1080;
        std::uint32_t gammaSize = 256; // 0: the output announces a gamma size of 0
        bool refusesGamma = false;     // every gamma control on it fails at once
    };
    // One set_gamma request as received.
    struct GammaTable {
        std::string output;
        std::uint32_t size = 0;
        bool sealed = false; // the file was sealed against writes, shrinking and growing
        std::vector<std::uint16_t> red, green, blue;
    };

    TestCompositor();
    explicit TestCompositor(Options options);
    ~TestCompositor();
    TestCompositor(const TestCompositor&) = delete;
    TestCompositor& operator=(const TestCompositor&) = delete;

    bool isRunning() const;
    // The socket's name, for WAYLAND_DISPLAY.
    std::string socketName() const;

    void addOutput(const OutputSpec& spec);
    // Withdraws the output's global; its gamma controls fail (as in wlroots).
    void removeOutput(const std::string& name);

    // Every table received, oldest first, and those of one output.
    std::vector<GammaTable> tables() const;
    std::vector<GammaTable> tablesFor(const std::string& output) const;
    // How many tables were received since the start or the last forgetTables; forgetting them
    // keeps a benchmark's long run small.
    std::size_t tableCount() const;
    void forgetTables();
    // Gamma controls on the output: those alive now (held or refused), and those destroyed
    // so far (by the client, or by its going away: the moment the compositor restores).
    int liveGammaControls(const std::string& output) const;
    int destroyedGammaControls(const std::string& output) const;
    // Protocol errors the compositor raised (a malformed gamma file, ...).
    std::vector<std::string> protocolErrors() const;
    int clientCount() const;

    // Toplevels of other applications, as foreign-toplevel shows them. Returns the toplevel's
    // handle for the calls below.
    int addToplevel(const std::string& appId, const std::string& title = {});
    // Activates the toplevel (and deactivates every other one); -1 activates none.
    void activate(int toplevel);
    // Puts it into or out of full screen, moving it to the named output (leaving the previous).
    void setFullscreen(int toplevel, bool fullscreen, const std::string& output = {});
    void closeToplevel(int toplevel);

    // Idle notifications: each goes idle once no input has come for its timeout (counted from
    // its creation or the last input) and resumes at the next input, as the protocols say.
    // `userInput` is a keyboard or pointer event on the seat.
    void userInput();
    struct IdleNotification {
        std::string protocol; // "ext-idle-notify" or "org_kde_kwin_idle"
        std::uint32_t timeoutMs = 0;
        bool idle = false;
    };
    // The notification objects alive now, oldest first.
    std::vector<IdleNotification> idleNotifications() const;

    // The compositor goes away: every client's connection ends.
    void stop();

    // Checks `condition()` every few milliseconds until it holds or `seconds` have passed.
    static bool waitUntil(const std::function<bool()>& condition, double seconds = 5);

    struct State;

private:
    std::unique_ptr<State> m_state;
};

} // namespace quilo::test

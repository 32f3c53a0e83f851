// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/RunLoop.h"
#include "platform/Platform.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

struct zwlr_gamma_control_manager_v1;
struct zwlr_gamma_control_v1;

namespace quilo {

class WaylandConnection;
class WaylandOutputs;
struct WaylandOutput;

// Displays and gamma tables on a wlroots-style compositor, over wlr-gamma-control-unstable-v1.
//
// - Displays are the compositor's outputs (WaylandOutputs): id = the wl_output global's name,
//   main = the first output announced, built-in = an eDP, LVDS or DSI connector name.
// - Each output gets a gamma control when it appears. Tables are resampled to the size the
//   compositor announces and handed over in a sealed memfd (red, green, blue, 16 bits each).
// - A gamma size of 0 means the output has no tables (a headless or virtual output): installs
//   there answer `status::unsupported`. The protocol's `failed` means another client (a
//   night-light tool) already holds that output's gamma, or the compositor refused (wlroots
//   sends it for outputs without tables, instead of the size 0): installs
//   answer `status::failure`. Each is said once per output name, in one line on standard
//   error; nothing retries until the output comes back.
// - Crash safety is the compositor's: it puts an output's own ramps back as soon as its gamma
//   control goes, also when this process dies. So there is no calibration to save and no
//   guardian: `restoreCalibration` destroys the controls (new ones are made at the next
//   install).
class WlrGammaDisplayServer : public DisplayServer {
public:
    // All three must outlive this object.
    WlrGammaDisplayServer(WaylandConnection& connection, WaylandOutputs& outputs, RunLoop& loop);
    ~WlrGammaDisplayServer() override;
    WlrGammaDisplayServer(const WlrGammaDisplayServer&) = delete;
    WlrGammaDisplayServer& operator=(const WlrGammaDisplayServer&) = delete;

    // DisplayServer
    std::vector<DisplayId> activeDisplays() const override;
    Rect bounds(DisplayId id) const override;
    bool isMain(DisplayId id) const override;
    bool isBuiltIn(DisplayId id) const override;
    std::optional<DisplayMode> currentMode(DisplayId id) const override;
    int setTransferTables(DisplayId id, std::span<const float> red, std::span<const float> green,
                          std::span<const float> blue) override;
    // Every output's request is queued before one flush of the socket.
    std::vector<int> installTables(std::span<const DisplayTables> installs) override;
    void restoreCalibration() override;
    [[nodiscard]] Subscription onScreenParametersChanged(std::function<void()> observer) override;

    // Listener entry points.
    struct Control {
        WlrGammaDisplayServer* owner = nullptr;
        std::string outputName;
        zwlr_gamma_control_v1* proxy = nullptr;
        std::optional<std::uint32_t> size;
        bool failed = false;
    };
    void controlFailed(Control& control);

private:
    // Writes one output's tables into a new memory file and queues set_gamma (not yet sent).
    int queueTables(DisplayId id, std::span<const float> red, std::span<const float> green,
                    std::span<const float> blue);
    Control* controlFor(const WaylandOutput& output);
    void createControl(const WaylandOutput& output);
    void destroyControl(DisplayId id);
    void sayOnce(std::set<std::string>& said, const std::string& outputName, const std::string& line);

    WaylandConnection& m_connection;
    WaylandOutputs& m_outputs;
    zwlr_gamma_control_manager_v1* m_manager = nullptr;
    std::map<DisplayId, std::unique_ptr<Control>> m_controls;
    std::set<std::string> m_saidFailed;
    std::set<std::string> m_saidNoTables;
    Subscription m_added;
    Subscription m_removed;
};

} // namespace quilo

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/RunLoop.h"
#include "base/Signal.h"
#include "platform/Platform.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct wl_output;
struct zxdg_output_manager_v1;
struct zxdg_output_v1;

namespace quilo {

class WaylandConnection;

// One output the compositor announced.
struct WaylandOutput {
    DisplayId id = 0; // the registry name of its wl_output global
    wl_output* proxy = nullptr;
    std::string name; // "eDP-1", "DP-2" (wl_output v4 or xdg-output); see below
    Rect bounds;      // in the compositor's logical space
    std::optional<DisplayMode> mode;
    bool ready = false; // its first description is complete

    // What arrives piece by piece before a done event.
    struct Pending {
        int x = 0, y = 0; // wl_output.geometry
        int transform = 0;
        int scale = 1;
        std::optional<DisplayMode> mode;
        // xdg-output's logical rectangle, once both halves have arrived.
        std::optional<std::pair<int, int>> logicalPosition;
        std::optional<std::pair<int, int>> logicalSize;
    } pending;
    zxdg_output_v1* xdg = nullptr;
    class WaylandOutputs* owner = nullptr; // for the protocol listeners
};

// The compositor's outputs, with hot-plug.
//
// - Every wl_output global is bound (version 4 where offered, for its connector name), with an
//   xdg-output for the logical geometry (and the name on older compositors) where the
//   compositor has zxdg_output_manager_v1. Without a name the output is "output-<id>".
// - Bounds: the xdg-output's logical rectangle; without xdg-output, wl_output's position with
//   the current mode's size divided by the scale (width and height swapped when rotated).
// - An output is listed once its first description is complete (wl_output.done). The
//   constructor waits (round trips) until the outputs present at start are.
// - `onOutputAdded` and `onOutputRemoved` are told synchronously, while the events are being
//   dispatched; `onChanged` once, on the run loop, for any number of additions, removals and
//   changes in between (the screen-parameters report).
class WaylandOutputs {
public:
    WaylandOutputs(WaylandConnection& connection, RunLoop& loop);
    ~WaylandOutputs();
    WaylandOutputs(const WaylandOutputs&) = delete;
    WaylandOutputs& operator=(const WaylandOutputs&) = delete;

    // The ready outputs, in the order the compositor announced them.
    std::vector<const WaylandOutput*> ready() const;
    const WaylandOutput* find(DisplayId id) const;
    const WaylandOutput* find(const wl_output* proxy) const;

    [[nodiscard]] Subscription onOutputAdded(std::function<void(const WaylandOutput&)> observer);
    [[nodiscard]] Subscription onOutputRemoved(std::function<void(const WaylandOutput&)> observer);
    [[nodiscard]] Subscription onChanged(std::function<void()> observer);

    // Listener entry points (called by the protocol listeners of this file's source).
    void outputDone(WaylandOutput& output);
    void changed();

private:
    void add(std::uint32_t name, std::uint32_t version);
    void remove(std::uint32_t name);
    void addXdgOutput(WaylandOutput& output);

    WaylandConnection& m_connection;
    RunLoop& m_loop;
    zxdg_output_manager_v1* m_xdgManager = nullptr;
    std::vector<std::unique_ptr<WaylandOutput>> m_outputs;
    Signal<const WaylandOutput&> m_added;
    Signal<const WaylandOutput&> m_removed;
    Signal<> m_changed;
    bool m_reportPosted = false;
    bool m_starting = false;
    Subscription m_globalAdded;
    Subscription m_globalRemoved;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace quilo

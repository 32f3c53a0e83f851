// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wayland/WaylandOutputs.h"

#include "platform/common/PropertyText.h"
#include "platform/wayland/WaylandConnection.h"

#include <wayland-client.h>
#include <xdg-output-unstable-v1-client-protocol.h>

#include <algorithm>

namespace quilo {
namespace {

WaylandOutput& outputOf(void* data)
{
    return *static_cast<WaylandOutput*>(data);
}

std::string cleanName(const char* text)
{
    return PropertyText::fromUtf8(text ? text : "", PropertyText::maxIdentifierBytes);
}

// Makes what arrived since the last done the output's description.
void applyPending(WaylandOutput& output)
{
    const auto& p = output.pending;
    output.mode = p.mode;
    if (p.logicalPosition && p.logicalSize) {
        output.bounds = {double(p.logicalPosition->first), double(p.logicalPosition->second),
                         double(p.logicalSize->first), double(p.logicalSize->second)};
    } else if (p.mode) {
        const bool rotated = (p.transform % 2) == 1; // 90 and 270 degrees, flipped or not
        const int scale = std::max(1, p.scale);
        const int w = rotated ? p.mode->pixelHeight : p.mode->pixelWidth;
        const int h = rotated ? p.mode->pixelWidth : p.mode->pixelHeight;
        output.bounds = {double(p.x), double(p.y), double(w / scale), double(h / scale)};
    }
}

void geometry(void* data, wl_output*, int32_t x, int32_t y, int32_t, int32_t, int32_t, const char*,
              const char*, int32_t transform)
{
    auto& p = outputOf(data).pending;
    p.x = x;
    p.y = y;
    p.transform = transform;
}

void mode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t)
{
    if (flags & WL_OUTPUT_MODE_CURRENT)
        outputOf(data).pending.mode = DisplayMode{width, height};
}

void done(void* data, wl_output*)
{
    outputOf(data).owner->outputDone(outputOf(data));
}

void scale(void* data, wl_output*, int32_t factor)
{
    outputOf(data).pending.scale = factor;
}

void name(void* data, wl_output*, const char* text)
{
    outputOf(data).name = cleanName(text);
}

void description(void*, wl_output*, const char*) {}

constexpr wl_output_listener outputListener{geometry, mode, done, scale, name, description};

void logicalPosition(void* data, zxdg_output_v1*, int32_t x, int32_t y)
{
    outputOf(data).pending.logicalPosition = std::pair{x, y};
}

void logicalSize(void* data, zxdg_output_v1*, int32_t width, int32_t height)
{
    outputOf(data).pending.logicalSize = std::pair{width, height};
}

// Since xdg-output 3, wl_output.done ends each description; before, this one does too.
void xdgDone(void* data, zxdg_output_v1* xdg)
{
    if (zxdg_output_v1_get_version(xdg) < 3)
        outputOf(data).owner->outputDone(outputOf(data));
}

void xdgName(void* data, zxdg_output_v1*, const char* text)
{
    // wl_output v4 names the output as well; either gives the same connector name.
    if (outputOf(data).name.empty())
        outputOf(data).name = cleanName(text);
}

void xdgDescription(void*, zxdg_output_v1*, const char*) {}

constexpr zxdg_output_v1_listener xdgListener{logicalPosition, logicalSize, xdgDone, xdgName, xdgDescription};

void release(WaylandOutput& output)
{
    if (output.xdg)
        zxdg_output_v1_destroy(output.xdg);
    if (wl_output_get_version(output.proxy) >= WL_OUTPUT_RELEASE_SINCE_VERSION)
        wl_output_release(output.proxy);
    else
        wl_output_destroy(output.proxy);
}

} // namespace

WaylandOutputs::WaylandOutputs(WaylandConnection& connection, RunLoop& loop)
    : m_connection(connection), m_loop(loop)
{
    if (const auto* manager = connection.find(zxdg_output_manager_v1_interface.name))
        m_xdgManager = static_cast<zxdg_output_manager_v1*>(
            connection.bind(*manager, &zxdg_output_manager_v1_interface, 3));
    for (const auto& global : connection.globals()) {
        if (global.interface == wl_output_interface.name)
            add(global.name, global.version);
    }
    m_globalAdded = connection.onGlobalAdded([this](const WaylandConnection::Global& global) {
        if (global.interface == wl_output_interface.name)
            add(global.name, global.version);
    });
    m_globalRemoved = connection.onGlobalRemoved([this](std::uint32_t name) { remove(name); });
    // The outputs present at start are no change.
    m_starting = true;
    connection.roundtrip();
    m_starting = false;
}

WaylandOutputs::~WaylandOutputs()
{
    *m_alive = false;
    for (auto& output : m_outputs)
        release(*output);
    if (m_xdgManager)
        zxdg_output_manager_v1_destroy(m_xdgManager);
    m_connection.flush();
}

std::vector<const WaylandOutput*> WaylandOutputs::ready() const
{
    std::vector<const WaylandOutput*> list;
    for (const auto& output : m_outputs) {
        if (output->ready)
            list.push_back(output.get());
    }
    return list;
}

const WaylandOutput* WaylandOutputs::find(DisplayId id) const
{
    const auto it = std::ranges::find(m_outputs, id, [](const auto& o) { return o->id; });
    return it == m_outputs.end() || !(*it)->ready ? nullptr : it->get();
}

const WaylandOutput* WaylandOutputs::find(const wl_output* proxy) const
{
    const auto it = std::ranges::find(m_outputs, proxy, [](const auto& o) { return o->proxy; });
    return it == m_outputs.end() || !(*it)->ready ? nullptr : it->get();
}

Subscription WaylandOutputs::onOutputAdded(std::function<void(const WaylandOutput&)> observer)
{
    return m_added.connect(std::move(observer));
}

Subscription WaylandOutputs::onOutputRemoved(std::function<void(const WaylandOutput&)> observer)
{
    return m_removed.connect(std::move(observer));
}

Subscription WaylandOutputs::onChanged(std::function<void()> observer)
{
    return m_changed.connect(std::move(observer));
}

void WaylandOutputs::add(std::uint32_t name, std::uint32_t version)
{
    auto output = std::make_unique<WaylandOutput>();
    output->id = name;
    output->owner = this;
    const WaylandConnection::Global global{name, wl_output_interface.name, version};
    output->proxy = static_cast<wl_output*>(m_connection.bind(global, &wl_output_interface, 4));
    if (!output->proxy)
        return;
    wl_output_add_listener(output->proxy, &outputListener, output.get());
    if (m_xdgManager) {
        output->xdg = zxdg_output_manager_v1_get_xdg_output(m_xdgManager, output->proxy);
        zxdg_output_v1_add_listener(output->xdg, &xdgListener, output.get());
    }
    m_outputs.push_back(std::move(output));
    m_connection.flush();
}

void WaylandOutputs::remove(std::uint32_t name)
{
    const auto it = std::ranges::find(m_outputs, name, [](const auto& o) { return o->id; });
    if (it == m_outputs.end())
        return;
    std::unique_ptr<WaylandOutput> output = std::move(*it);
    m_outputs.erase(it);
    if (output->ready) {
        m_removed.notify(*output);
        changed();
    }
    release(*output);
    m_connection.flush();
}

void WaylandOutputs::outputDone(WaylandOutput& output)
{
    applyPending(output);
    // The first description is complete once the xdg-output's part has come too: its name
    // (on older compositors) and logical geometry come after wl_output's first done.
    if (!output.ready && output.xdg && !output.pending.logicalSize)
        return;
    if (output.name.empty())
        output.name = "output-" + std::to_string(output.id);
    const bool first = !output.ready;
    output.ready = true;
    if (first)
        m_added.notify(output);
    changed();
}

void WaylandOutputs::changed()
{
    if (m_reportPosted || m_starting)
        return;
    m_reportPosted = true;
    std::weak_ptr<bool> alive = m_alive;
    m_loop.post([this, alive] {
        if (auto a = alive.lock(); !a || !*a)
            return;
        m_reportPosted = false;
        m_changed.notify();
    });
}

} // namespace quilo

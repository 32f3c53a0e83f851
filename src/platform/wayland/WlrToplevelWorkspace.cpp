// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wayland/WlrToplevelWorkspace.h"

#include "platform/common/AppAlias.h"
#include "platform/common/PropertyText.h"
#include "platform/common/UrlOpener.h"
#include "platform/wayland/WaylandConnection.h"
#include "platform/wayland/WaylandOutputs.h"

#include <wayland-client.h>
#include <wlr-foreign-toplevel-management-unstable-v1-client-protocol.h>

#include <algorithm>
#include <cstdio>

namespace quilo {
namespace {

using Toplevel = WlrToplevelWorkspace::Toplevel;

Toplevel& toplevelOf(void* data)
{
    return *static_cast<Toplevel*>(data);
}

void title(void* data, zwlr_foreign_toplevel_handle_v1*, const char* text)
{
    toplevelOf(data).pending.title = PropertyText::fromUtf8(text ? text : "", PropertyText::maxNameBytes);
}

void appId(void* data, zwlr_foreign_toplevel_handle_v1*, const char* text)
{
    toplevelOf(data).pending.appId =
        PropertyText::fromUtf8(text ? text : "", PropertyText::maxIdentifierBytes);
}

void outputEnter(void* data, zwlr_foreign_toplevel_handle_v1*, wl_output* output)
{
    auto& outputs = toplevelOf(data).outputs;
    if (std::ranges::find(outputs, output) == outputs.end())
        outputs.push_back(output);
}

void outputLeave(void* data, zwlr_foreign_toplevel_handle_v1*, wl_output* output)
{
    std::erase(toplevelOf(data).outputs, output);
}

void state(void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* states)
{
    auto& t = toplevelOf(data);
    bool activated = false, fullscreen = false;
    const auto* values = static_cast<const std::uint32_t*>(states->data);
    for (std::size_t i = 0; i < states->size / sizeof(std::uint32_t); ++i) {
        activated = activated || values[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED;
        fullscreen = fullscreen || values[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_FULLSCREEN;
    }
    t.pending.activated = activated;
    t.pending.fullscreen = fullscreen;
}

void done(void* data, zwlr_foreign_toplevel_handle_v1*)
{
    toplevelOf(data).owner->toplevelDone(toplevelOf(data));
}

void closed(void* data, zwlr_foreign_toplevel_handle_v1*)
{
    toplevelOf(data).owner->toplevelClosed(toplevelOf(data));
}

void parent(void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {}

constexpr zwlr_foreign_toplevel_handle_v1_listener handleListener{title, appId, outputEnter, outputLeave,
                                                                  state, done,  closed,      parent};

void toplevel(void* data, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* handle)
{
    static_cast<WlrToplevelWorkspace*>(data)->toplevelAdded(handle);
}

void managerFinished(void* data, zwlr_foreign_toplevel_manager_v1*)
{
    static_cast<WlrToplevelWorkspace*>(data)->finished();
}

constexpr zwlr_foreign_toplevel_manager_v1_listener managerListener{toplevel, managerFinished};

} // namespace

WlrToplevelWorkspace::WlrToplevelWorkspace(WaylandConnection& connection, WaylandOutputs& outputs,
                                           RunLoop& loop)
    : m_connection(connection), m_outputs(outputs), m_loop(loop)
{
    if (const auto* global = connection.find(zwlr_foreign_toplevel_manager_v1_interface.name))
        m_manager = static_cast<zwlr_foreign_toplevel_manager_v1*>(
            connection.bind(*global, &zwlr_foreign_toplevel_manager_v1_interface, 3));
    if (!m_manager) {
        std::fprintf(stderr, "quilo: this compositor does not tell which application is in front (no "
                             "wlr-foreign-toplevel-management); breaks are not held back for meetings\n");
        return;
    }
    zwlr_foreign_toplevel_manager_v1_add_listener(m_manager, &managerListener, this);
    // The toplevels present now, so that the first queries already know them.
    connection.roundtrip();
    m_reportedActive = activated() ? identifier(*activated()) : std::nullopt;
}

WlrToplevelWorkspace::~WlrToplevelWorkspace()
{
    *m_alive = false;
    for (auto& t : m_toplevels)
        zwlr_foreign_toplevel_handle_v1_destroy(t.handle);
    if (m_manager)
        zwlr_foreign_toplevel_manager_v1_destroy(m_manager);
    m_connection.flush();
}

std::optional<std::string> WlrToplevelWorkspace::identifier(const Toplevel& toplevel) const
{
    return AppAlias::applicationIdentifier(toplevel.appId, toplevel.appId);
}

const Toplevel* WlrToplevelWorkspace::activated() const
{
    for (const auto& t : m_toplevels) {
        if (t.described && t.activated)
            return &t;
    }
    return nullptr;
}

RunningApplication WlrToplevelWorkspace::applicationOf(const std::string& id) const
{
    RunningApplication app;
    app.bundleIdentifier = id;
    for (const auto& t : m_toplevels) {
        if (!t.described || identifier(t) != id)
            continue;
        if (!app.localizedName || (t.activated && !app.isActive))
            app.localizedName = t.title.empty() ? t.appId : t.title;
        app.isActive = app.isActive || t.activated;
    }
    return app;
}

std::vector<RunningApplication> WlrToplevelWorkspace::runningApplications() const
{
    std::vector<std::string> seen;
    std::vector<RunningApplication> apps;
    for (const auto& t : m_toplevels) {
        const auto id = t.described ? identifier(t) : std::nullopt;
        if (!id || std::ranges::find(seen, *id) != seen.end())
            continue;
        seen.push_back(*id);
        apps.push_back(applicationOf(*id));
    }
    return apps;
}

std::optional<RunningApplication> WlrToplevelWorkspace::frontmostApplication() const
{
    const Toplevel* active = activated();
    const auto id = active ? identifier(*active) : std::nullopt;
    if (!id)
        return std::nullopt;
    return applicationOf(*id);
}

Subscription WlrToplevelWorkspace::onApplicationActivated(
    std::function<void(const std::optional<RunningApplication>&)> observer)
{
    return m_activations.connect(std::move(observer));
}

std::optional<std::vector<WindowInfo>> WlrToplevelWorkspace::onScreenWindows() const
{
    if (!m_manager)
        return std::nullopt;
    std::vector<WindowInfo> windows;
    for (const auto& t : m_toplevels) {
        if (!t.described || !t.fullscreen)
            continue;
        for (wl_output* proxy : t.outputs) {
            if (const WaylandOutput* output = m_outputs.find(proxy)) {
                windows.push_back({output->bounds, 0});
                break;
            }
        }
    }
    return windows;
}

std::optional<Rect> WlrToplevelWorkspace::mainScreenFrame() const
{
    const auto ready = m_outputs.ready();
    if (ready.empty())
        return std::nullopt;
    return ready.front()->bounds;
}

Subscription WlrToplevelWorkspace::onOwnWindowFullScreenChanged(std::function<void(bool)>)
{
    // The break overlays are this process's only full-screen windows, and the full-screen test
    // reads the toplevel list; nothing to report.
    return Subscription([] {});
}

bool WlrToplevelWorkspace::openUrl(const std::string& url)
{
    return UrlOpener::openUrl(url);
}

void WlrToplevelWorkspace::toplevelAdded(zwlr_foreign_toplevel_handle_v1* handle)
{
    auto& t = m_toplevels.emplace_back();
    t.owner = this;
    t.handle = handle;
    zwlr_foreign_toplevel_handle_v1_add_listener(handle, &handleListener, &t);
}

void WlrToplevelWorkspace::toplevelDone(Toplevel& t)
{
    if (t.pending.appId)
        t.appId = *t.pending.appId;
    if (t.pending.title)
        t.title = *t.pending.title;
    if (t.pending.activated)
        t.activated = *t.pending.activated;
    if (t.pending.fullscreen)
        t.fullscreen = *t.pending.fullscreen;
    t.pending = {};
    t.described = true;
    reportActivation();
}

void WlrToplevelWorkspace::toplevelClosed(Toplevel& t)
{
    zwlr_foreign_toplevel_handle_v1_destroy(t.handle);
    m_toplevels.remove_if([&t](const Toplevel& other) { return &other == &t; });
    reportActivation();
}

void WlrToplevelWorkspace::finished()
{
    for (auto& t : m_toplevels)
        zwlr_foreign_toplevel_handle_v1_destroy(t.handle);
    m_toplevels.clear();
    zwlr_foreign_toplevel_manager_v1_destroy(m_manager);
    m_manager = nullptr;
    std::fprintf(stderr, "quilo: the compositor stopped telling which application is in front; breaks are no "
                         "longer held back for meetings\n");
    reportActivation();
}

void WlrToplevelWorkspace::reportActivation()
{
    const Toplevel* active = activated();
    const auto id = active ? identifier(*active) : std::nullopt;
    if (id == m_reportedActive)
        return;
    m_reportedActive = id;
    const std::optional<RunningApplication> app = id ? std::optional(applicationOf(*id)) : std::nullopt;
    std::weak_ptr<bool> alive = m_alive;
    m_loop.post([this, alive, app] {
        if (auto a = alive.lock(); a && *a)
            m_activations.notify(app);
    });
}

} // namespace quilo

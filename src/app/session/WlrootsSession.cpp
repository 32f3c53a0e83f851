// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/session/WlrootsSession.h"

#include "platform/common/NoColorFilter.h"
#include "platform/common/NoKeyTap.h"
#include "platform/wayland/WaylandConnection.h"
#include "platform/wayland/WaylandGlobals.h"
#include "platform/wayland/WaylandIdleMonitor.h"
#include "platform/wayland/WaylandOutputs.h"
#include "platform/wayland/WlrGammaDisplayServer.h"
#include "platform/wayland/WlrToplevelWorkspace.h"

#include <cstdlib>
#include <optional>

namespace quilo {
namespace {

std::string socketName()
{
    const char* name = std::getenv("WAYLAND_DISPLAY");
    return name ? name : "";
}

std::string unreachable()
{
    return "quilo: cannot connect to the Wayland compositor \"" + socketName() + "\" (WAYLAND_DISPLAY)";
}

class WlrootsSession final : public Session {
public:
    explicit WlrootsSession(RunLoop& loop)
        : m_connection(loop),
          m_keyTap("quilo: Wayland gives programs no key tap; bind the brightness keys to Quilo's control "
                   "interface in the compositor's configuration (see the README)")
    {
        if (!m_connection.isUsable())
            return;
        m_outputs.emplace(m_connection, loop);
        m_displayServer.emplace(m_connection, *m_outputs, loop);
        m_workspace.emplace(m_connection, *m_outputs, loop);
        m_idleMonitor.emplace(m_connection, loop);
    }

    bool isUsable() const { return m_workspace.has_value() && m_connection.isUsable(); }

    DisplayServer& displayServer() override { return *m_displayServer; }
    ColorFilter& colorFilter() override { return m_colorFilter; }
    KeyTap& keyTap() override { return m_keyTap; }
    Workspace& workspace() override { return *m_workspace; }
    IdleMonitor& idleMonitor() override { return *m_idleMonitor; }
    Published<DesktopNotes>& desktopNotes() override { return m_notes; }

    Subscription onConnectionLost(std::function<void(const std::string&)> observer) override
    {
        return m_connection.onConnectionLost(
            [observer = std::move(observer)] { observer("quilo: the Wayland compositor went away"); });
    }

    // The termination sequence has destroyed the gamma controls already; nothing is kept
    // beside the compositor.
    void shutdown() override { m_displayServer->restoreCalibration(); }

private:
    WaylandConnection m_connection;
    // Declared after the connection they use, so they go before it.
    std::optional<WaylandOutputs> m_outputs;
    std::optional<WlrGammaDisplayServer> m_displayServer;
    std::optional<WlrToplevelWorkspace> m_workspace;
    std::optional<WaylandIdleMonitor> m_idleMonitor;
    NoColorFilter m_colorFilter;
    NoKeyTap m_keyTap;
    Published<DesktopNotes> m_notes{
        DesktopNotes{.eyeRelief = "Unavailable: this compositor gives programs no color matrix"}};
};

} // namespace

std::string checkWaylandReachable()
{
    return listWaylandGlobals() ? std::string{} : unreachable();
}

std::unique_ptr<Session> makeWlrootsSession(RunLoop& loop, std::string& whyNot)
{
    auto session = std::make_unique<WlrootsSession>(loop);
    if (!session->isUsable()) {
        whyNot = unreachable();
        return nullptr;
    }
    return session;
}

} // namespace quilo

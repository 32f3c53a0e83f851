// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/session/X11Session.h"

#include "app/GuardianPath.h"
#include "platform/x11/X11ColorFilter.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11DisplayServer.h"
#include "platform/x11/X11IdleMonitor.h"
#include "platform/x11/X11KeyTap.h"
#include "platform/x11/X11Workspace.h"

#include <QCoreApplication>

#include <cstdlib>
#include <optional>

// Last: Xlib's macros (Bool, Status, None) would break the Qt headers above.
#include <X11/Xlib.h>

namespace quilo {
namespace {

std::string displayName()
{
    const char* name = std::getenv("DISPLAY");
    return name ? name : "";
}

X11DisplayServer::Options displayOptions(int instanceLockFd)
{
    X11DisplayServer::Options options;
    options.instanceLockFd = instanceLockFd;
    const QString guardian = guardianExecutable(QCoreApplication::applicationDirPath());
    if (!guardian.isEmpty())
        options.guardianExecutable = guardian.toStdString();
    return options;
}

class X11Session final : public Session {
public:
    X11Session(RunLoop& loop, int instanceLockFd) : m_connection(loop)
    {
        if (!m_connection.isUsable())
            return;
        m_displayServer.emplace(m_connection, loop, displayOptions(instanceLockFd));
        m_colorFilter.emplace(m_connection);
        m_keyTap.emplace(m_connection, loop);
        m_workspace.emplace(m_connection, loop);
        m_idleMonitor.emplace(m_connection, loop);
    }

    bool isUsable() const { return m_displayServer.has_value(); }

    DisplayServer& displayServer() override { return *m_displayServer; }
    ColorFilter& colorFilter() override { return *m_colorFilter; }
    KeyTap& keyTap() override { return *m_keyTap; }
    Workspace& workspace() override { return *m_workspace; }
    IdleMonitor& idleMonitor() override { return *m_idleMonitor; }

    Subscription onConnectionLost(std::function<void(const std::string&)> observer) override
    {
        return m_connection.onConnectionLost(
            [observer = std::move(observer)] { observer("quilo: the X server went away"); });
    }

    void shutdown() override { m_displayServer->shutdown(); }

private:
    X11Connection m_connection;
    // Declared after the connection they use, so they go before it.
    std::optional<X11DisplayServer> m_displayServer;
    std::optional<X11ColorFilter> m_colorFilter;
    std::optional<X11KeyTap> m_keyTap;
    std::optional<X11Workspace> m_workspace;
    std::optional<X11IdleMonitor> m_idleMonitor;
};

} // namespace

std::string checkX11Reachable()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return "quilo: cannot open the X display \"" + displayName() + "\"";
    XCloseDisplay(display);
    return {};
}

std::unique_ptr<Session> makeX11Session(RunLoop& loop, int instanceLockFd, std::string& whyNot)
{
    auto session = std::make_unique<X11Session>(loop, instanceLockFd);
    if (!session->isUsable()) {
        whyNot = "quilo: cannot open the X display \"" + displayName() + "\"";
        return nullptr;
    }
    return session;
}

} // namespace quilo

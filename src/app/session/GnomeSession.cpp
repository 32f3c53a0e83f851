// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/session/GnomeSession.h"

#include "app/GuardianPath.h"
#include "app/session/WlrootsSession.h"
#include "platform/common/NoColorFilter.h"
#include "platform/common/NoKeyTap.h"
#include "platform/common/UrlOpener.h"
#include "platform/gnome/GnomeWorkspace.h"
#include "platform/gnome/MutterCrashSafety.h"
#include "platform/gnome/MutterDisplayServer.h"
#include "platform/gnome/MutterIdleMonitor.h"
#include "platform/gnome/MutterNames.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include <cstdlib>

namespace quilo {
namespace {

MutterCrashSafety::Options crashSafetyOptions(int instanceLockFd)
{
    MutterCrashSafety::Options options;
    options.instanceLockFd = instanceLockFd;
    const QString guardian = guardianExecutable(QCoreApplication::applicationDirPath());
    if (!guardian.isEmpty())
        options.guardianExecutable = guardian.toStdString();
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"))
        options.busAddress = address;
    return options;
}

class GnomeSession final : public Session {
public:
    GnomeSession(RunLoop& loop, int instanceLockFd)
        : m_displayServer(QDBusConnection::sessionBus(), loop),
          m_crashSafety(m_displayServer, crashSafetyOptions(instanceLockFd)),
          m_workspace(m_displayServer, [](const std::string& url) { return UrlOpener::openUrl(url); }),
          m_idleMonitor(QDBusConnection::sessionBus(), loop),
          m_keyTap(
              "quilo: GNOME gives programs no key tap; bind keys to Quilo's control interface in GNOME's "
              "keyboard settings (see the README)")
    {
        m_notes = DesktopNotes{.eyeRelief = "Unavailable: GNOME gives programs no color matrix on Wayland"};
        m_nightLightChanges = m_displayServer.onNightLightChanged([this] { followNightLight(); });
        followNightLight();
    }
    // An end without the termination sequence still leaves no dimmed screen.
    ~GnomeSession() override { shutdown(); }

    DisplayServer& displayServer() override { return m_displayServer; }
    ColorFilter& colorFilter() override { return m_colorFilter; }
    KeyTap& keyTap() override { return m_keyTap; }
    Workspace& workspace() override { return m_workspace; }
    IdleMonitor& idleMonitor() override { return m_idleMonitor; }
    Published<DesktopNotes>& desktopNotes() override { return m_notes; }

    Subscription onConnectionLost(std::function<void(const std::string&)> observer) override
    {
        return m_displayServer.onMutterLost(
            [observer = std::move(observer)] { observer("quilo: Mutter left the session bus"); });
    }

    void shutdown() override
    {
        m_displayServer.restoreCalibration();
        m_crashSafety.shutdown();
    }

private:
    // While GNOME's Night Light is on, its temperature replaces Quilo's warmth on screen (see
    // NightLightBlend.h), so the warmth controls say who is in charge.
    void followNightLight()
    {
        DesktopNotes notes = m_notes.get();
        notes.warmth = m_displayServer.nightLightTemperature() ? "GNOME's Night Light is in charge of warmth" : "";
        if (notes != m_notes.get())
            m_notes = std::move(notes);
    }

    MutterDisplayServer m_displayServer;
    MutterCrashSafety m_crashSafety;
    GnomeWorkspace m_workspace;
    MutterIdleMonitor m_idleMonitor;
    NoColorFilter m_colorFilter;
    NoKeyTap m_keyTap;
    Published<DesktopNotes> m_notes;
    Subscription m_nightLightChanges;
};

} // namespace

std::string checkGnomeReachable()
{
    // Every backend of this kind talks to Mutter over D-Bus; only Qt's Wayland plugin needs the
    // compositor's socket, and a platform the user chose (offscreen, xcb) needs none.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith("wayland"))
        return {};
    return checkWaylandReachable();
}

std::unique_ptr<Session> makeGnomeSession(RunLoop& loop, int instanceLockFd, std::string& whyNot)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(mutter::service)) {
        whyNot = "quilo: Mutter's display configuration (org.gnome.Mutter.DisplayConfig) is not on the "
                 "session bus";
        return nullptr;
    }
    return std::make_unique<GnomeSession>(loop, instanceLockFd);
}

} // namespace quilo

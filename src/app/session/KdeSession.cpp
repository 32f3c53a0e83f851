// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/session/KdeSession.h"

#include "app/KWinScriptPath.h"
#include "app/session/WlrootsSession.h"
#include "platform/common/NoKeyTap.h"
#include "platform/common/ReportedWorkspace.h"
#include "platform/linux/KWinColorFilter.h"
#include "platform/linux/KWinNightLight.h"
#include "platform/linux/KWinScript.h"
#include "platform/linux/PlasmaScreenBrightness.h"
#include "platform/wayland/WaylandConnection.h"
#include "platform/wayland/WaylandIdleMonitor.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>

namespace quilo {
namespace {

// The plugin name Quilo's KWin script is loaded under.
constexpr const char* activationScriptName = "quilo-activation";

class KdeSession final : public Session {
public:
    explicit KdeSession(RunLoop& loop)
        : m_connection(loop), m_idleMonitor(m_connection, loop), m_displayServer(m_brightness),
          m_keyTap("quilo: KDE Plasma gives programs no key tap; its brightness keys reach Quilo through "
                   "Plasma's own brightness"),
          m_workspace(loop),
          m_script(QDBusConnection::sessionBus(), QString::fromLatin1(activationScriptName))
    {
        // Plasma's range is the whole range here; its schedule, while on, keeps the warmth; and
        // an older or software-rendering KWin has no grayscale.
        DesktopNotes notes{.brightness =
                               "Plasma sets the brightness here: below 50%, the screens stay at its "
                               "lowest level"};
        if (!m_colorFilter.isAvailable())
            notes.eyeRelief = "Unavailable: " + m_colorFilter.unavailableReason().toStdString();
        m_notes = std::move(notes);
        m_scheduleInCharge = m_nightLight.leftToPlasmaState().sink([this](bool left) {
            DesktopNotes notes = m_notes.get();
            notes.warmth = left ? "Plasma's Night Light schedule is in charge of warmth" : "";
            if (notes != m_notes.get())
                m_notes = std::move(notes);
        });
    }

    // KWin lists its windows to no program; its own script tells the active one. Loading
    // answers later, once the control interface is on the bus to take the reports.
    void loadScript()
    {
        const QString script = kwinActivationScript(QCoreApplication::applicationDirPath());
        if (script.isEmpty())
            std::fprintf(stderr, "quilo: the KWin script quilo-activation.js is not installed beside quilo; "
                                 "breaks are not held back for meetings\n");
        else
            m_script.load(script);
    }

    bool isUsable() const { return m_connection.isUsable(); }
    std::string eyeReliefProblem() const { return m_colorFilter.unavailableReason().toStdString(); }
    std::size_t displayCount() const { return m_brightness.displays().size(); }

    DisplayServer& displayServer() override { return m_displayServer; }
    ColorFilter& colorFilter() override { return m_colorFilter; }
    KeyTap& keyTap() override { return m_keyTap; }
    Workspace& workspace() override { return m_workspace; }
    Backlight* backlight() override { return &m_brightness; }
    IdleMonitor& idleMonitor() override { return m_idleMonitor; }
    Published<DesktopNotes>& desktopNotes() override { return m_notes; }

    Subscription onBrightnessChangedElsewhere(std::function<void(double)> observer) override
    {
        return m_brightness.onChangedElsewhere(
            [observer = std::move(observer)](float level) { observer(unifiedForBacklight(level)); });
    }

    void followTemperature(std::int64_t kelvin) override { m_nightLight.setTemperature(kelvin); }
    std::string desktopScheduleName() const override { return "Plasma"; }
    void takeOverDesktopSchedule(bool takeOver) override { m_nightLight.setTakeOverSchedule(takeOver); }

    std::string windowReporter() const override { return KWinScript::serviceName; }
    void activeWindowReported(const std::string& resourceClass, const std::string& resourceName) override
    {
        m_workspace.activeWindowReported(resourceClass, resourceName);
    }

    Subscription onConnectionLost(std::function<void(const std::string&)> observer) override
    {
        return m_connection.onConnectionLost(
            [observer = std::move(observer)] { observer("quilo: the Wayland compositor went away"); });
    }

    // Plasma keeps the brightness; Night Light gets back what it had before Quilo; the script
    // leaves KWin.
    void shutdown() override
    {
        m_nightLight.restore();
        m_script.unload();
    }

private:
    WaylandConnection m_connection;
    WaylandIdleMonitor m_idleMonitor; // after the connection it uses, so it goes first
    PlasmaScreenBrightness m_brightness;
    PlasmaDisplayServer m_displayServer;
    KWinColorFilter m_colorFilter;
    NoKeyTap m_keyTap;
    ReportedWorkspace m_workspace;
    KWinNightLight m_nightLight;
    KWinScript m_script;
    Published<DesktopNotes> m_notes;
    Subscription m_scheduleInCharge;
};

} // namespace

double unifiedForBacklight(float level)
{
    // The inverse of the upper half: backlight 0.1 + (v - 0.5) × 1.8.
    return 0.5 + (static_cast<double>(std::clamp(level, 0.1f, 1.0f)) - 0.1) / 1.8;
}

std::unique_ptr<Session> makeKdeSession(RunLoop& loop, std::string& whyNot)
{
    auto session = std::make_unique<KdeSession>(loop);
    if (!session->isUsable()) {
        whyNot = "quilo: cannot connect to the Wayland compositor (WAYLAND_DISPLAY)";
        return nullptr;
    }
    session->loadScript();
    if (session->displayCount() == 0)
        std::fprintf(stderr, "quilo: Plasma's screen brightness (org.kde.ScreenBrightness) lists no display; "
                             "brightness is unavailable until it does\n");
    std::fprintf(stderr,
                 "quilo: KWin gives programs no gamma tables: brightness below 50%% stays at Plasma's "
                 "lowest level, warmth goes through KWin's Night Light, and Eye Relief through KWin's "
                 "color correction%s\n",
                 session->eyeReliefProblem().empty()
                     ? ""
                     : (" (unavailable: " + session->eyeReliefProblem() + ")").c_str());
    return session;
}

} // namespace quilo

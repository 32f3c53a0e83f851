// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/RunLoop.h"
#include "base/Signal.h"
#include "platform/Platform.h"
#include "platform/common/GammaRamp.h"

#include <QDBusConnection>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quilo {

class MutterBusWatch;

// Displays and gamma tables through Mutter's org.gnome.Mutter.DisplayConfig on the session bus.
//
// - Displays are the outputs that Mutter drives with a CRTC (GetResources); the id is the
//   output's low-level id (the KMS connector), the bounds and the mode are the CRTC's
//   rectangle. Built-in: the connector type or name is eDP, LVDS or DSI. Main: the output
//   marked primary, else the first one.
// - Every call is asynchronous, so a Mutter that hangs never stops the application; the
//   queries answer from the last configuration read. MonitorsChanged reads it again, and the
//   screen-change report follows once the new configuration (with each CRTC's gamma size, which
//   only GetCrtcGamma tells) is in.
// - Tables are resampled to the CRTC's gamma size and installed with SetCrtcGamma under the
//   current serial. Mutter rewrites the tables itself on a Night Light step, a colour profile
//   change or a monitor change: the tables on screen are compared with the ones written after
//   every such event and at a slow interval, and where they differ Mutter's new tables become
//   the calibration and ours go on again. A call refused for a stale serial reads the
//   configuration again and installs again.
// - GNOME's Night Light (org.gnome.SettingsDaemon.Color): while it is active the installed
//   tables carry its temperature in place of Quilo's warmth (see NightLightBlend.h).
// - Calibration is each CRTC's tables as Mutter last set them; `restoreCalibration` puts them
//   back. `onCalibrationChanged` reports every change of those under our tables, for a guardian
//   that restores them should this process die.
class MutterDisplayServer : public DisplayServer {
public:
    struct Options {
        // How often the tables on screen are compared with the ones written (seconds).
        double checkInterval = 3.0;
    };

    // `bus` is the session bus (or a test bus); `loop` must outlive this object. Starts
    // reading the configuration at once; installs nothing.
    MutterDisplayServer(QDBusConnection bus, RunLoop& loop, Options options);
    MutterDisplayServer(QDBusConnection bus, RunLoop& loop);
    ~MutterDisplayServer() override;

    // Whether Mutter answered the first GetResources (false also while it has not yet).
    bool isConnected() const { return m_connected; }
    // GNOME's Night Light temperature while it is active.
    std::optional<int> nightLightTemperature() const { return m_nightLightKelvin; }
    // Mutter's own tables by CRTC id, as last seen.
    const std::map<std::uint32_t, GammaRamp>& calibration() const { return m_calibration; }
    std::uint32_t serial() const { return m_serial; }

    // Mutter left the bus (it ended or crashed), reported once, on the run loop.
    [[nodiscard]] Subscription onMutterLost(std::function<void()> observer);
    // Mutter's tables of the CRTCs that carry ours at this moment: what must go back should
    // this process die.
    std::map<std::uint32_t, GammaRamp> guardedCalibration() const;
    // The calibration a Quilo that died together with its guardian left in the saved-ramps
    // file. At the first look at each CRTC it is taken in place of the tables on screen (the
    // dead run's dimmed ones) where the gamma size matches, and put back on screen at once.
    // Call it before the first answer from Mutter arrives (right after construction).
    void recoverCalibration(std::map<std::uint32_t, GammaRamp> saved);
    // The guarded calibration changed: a CRTC got its first table of ours (reported before
    // that table is sent), Mutter rewrote the tables of one, or the calibration was restored.
    [[nodiscard]] Subscription onCalibrationChanged(std::function<void()> observer);
    // Night Light switched on or off, or its temperature changed.
    [[nodiscard]] Subscription onNightLightChanged(std::function<void()> observer);

    // Compares the tables on screen with the ones written now (as the slow check does).
    void checkTables();

    // DisplayServer
    std::vector<DisplayId> activeDisplays() const override;
    Rect bounds(DisplayId id) const override;
    bool isMain(DisplayId id) const override;
    bool isBuiltIn(DisplayId id) const override;
    std::optional<DisplayMode> currentMode(DisplayId id) const override;
    int setTransferTables(DisplayId id, std::span<const float> red, std::span<const float> green,
                          std::span<const float> blue) override;
    void restoreCalibration() override;
    [[nodiscard]] Subscription onScreenParametersChanged(std::function<void()> observer) override;

    // Parts of the implementation the bus watch calls back into.
    void handleMonitorsChanged();
    void handleColorPropertiesChanged();
    void handleMutterOwnerChanged(bool present);

private:
    friend class MutterBusWatch;
    struct Output {
        DisplayId id = 0;
        std::uint32_t crtc = 0;
        std::string name;
        Rect bounds;
        bool isMain = false;
        bool isBuiltIn = false;
    };
    struct Tables {
        std::vector<float> red, green, blue;
    };

    const Output* find(DisplayId id) const;
    void readResources();
    void readNightLight();
    void applyResources(std::uint32_t serial, std::vector<Output> outputs,
                        std::map<std::uint32_t, GammaRamp> onScreen, bool report);
    void compareAndReinstall(const std::map<std::uint32_t, GammaRamp>& onScreen);
    void install(const Output& output);
    void writeRamp(std::uint32_t crtc, GammaRamp ramp);
    // Mutter's own tables back on a CRTC (a restore).
    void sendRamp(std::uint32_t crtc, const GammaRamp& ramp);
    void readRamps(std::uint32_t serial, std::vector<std::uint32_t> crtcs,
                   std::function<void(std::map<std::uint32_t, GammaRamp>)> done);

    QDBusConnection m_bus;
    RunLoop& m_loop;
    Options m_options;
    std::unique_ptr<MutterBusWatch> m_watch;

    bool m_connected = false;
    bool m_lost = false;
    std::uint32_t m_serial = 0;
    std::uint64_t m_generation = 0; // bumped by every configuration read, so stale answers drop
    std::vector<Output> m_outputs;
    std::map<std::uint32_t, std::size_t> m_gammaSize; // CRTC -> entries
    std::map<std::uint32_t, GammaRamp> m_calibration;
    std::map<std::uint32_t, GammaRamp> m_recovered;
    std::map<std::uint32_t, GammaRamp> m_written;
    std::map<std::uint32_t, std::uint64_t> m_writeCount; // CRTC -> writes sent
    std::uint32_t m_refusedSerial = 0;
    std::map<DisplayId, Tables> m_lastTables;
    std::optional<int> m_nightLightKelvin;

    Signal<> m_screenObservers;
    Signal<> m_lostObservers;
    Signal<> m_calibrationObservers;
    Signal<> m_nightLightObservers;
    Timer m_checkTimer;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace quilo

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FakeDBusService.h"
#include "platform/common/GammaRamp.h"

#include <QDBusConnection>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace quilo::test {

// Mutter's org.gnome.Mutter.DisplayConfig as far as gamma goes, on a test bus: GetResources,
// GetCrtcGamma and SetCrtcGamma with Mutter's serial rules (a call under another serial is
// refused as stale, an unknown CRTC as invalid), every SetCrtcGamma recorded, and the test
// playing Mutter's own moves: a hot-plug (new serial, MonitorsChanged) and a rewrite of its
// tables.
class FakeMutter {
public:
    struct Monitor {
        std::string connector;     // "eDP-1", "HDMI-1"
        std::string connectorType; // "eDP", "HDMI"
        std::int64_t winsysId = 0; // the output's low-level id
        int x = 0, y = 0, width = 1920, height = 1080;
        bool primary = false;
        std::size_t gammaSize = 1024;
    };
    struct Install {
        std::uint32_t serial = 0;
        std::uint32_t crtc = 0;
        GammaRamp ramp;
    };

    FakeMutter(QDBusConnection connection, std::vector<Monitor> monitors);

    bool isUp() const { return m_service.ownsName(); }
    std::uint32_t serial() const { return m_serial; }
    // CRTC i drives monitor i.
    const GammaRamp& onScreen(std::uint32_t crtc) const { return m_luts.at(crtc); }
    const std::vector<Install>& installs() const { return m_installs; }
    std::size_t installsOn(std::uint32_t crtc) const;
    // The last install on the CRTC; an empty ramp when none.
    GammaRamp lastInstallOn(std::uint32_t crtc) const;
    // Forgets the installs and calls recorded so far (a benchmark's long run stays small).
    void forgetInstalls();
    FakeDBusService& service() { return m_service; }

    // The monitors change: a new serial, every CRTC back to Mutter's identity tables, and
    // MonitorsChanged.
    void replug(std::vector<Monitor> monitors);
    // Mutter writes a CRTC's tables on its own (a Night Light step, a profile change).
    void rewrite(std::uint32_t crtc, GammaRamp ramp);
    // The serial moves on without a signal (a configuration applied meanwhile).
    void bumpSerial() { ++m_serial; }
    void goAway() { m_service.releaseName(); }

    static GammaRamp identity(std::size_t size);

private:
    std::optional<QDBusMessage> handle(const QDBusMessage& call);
    void reset(std::vector<Monitor> monitors);

    FakeDBusService m_service;
    std::vector<Monitor> m_monitors;
    std::uint32_t m_serial = 1;
    std::map<std::uint32_t, GammaRamp> m_luts;
    std::vector<Install> m_installs;
};

// GNOME's colour daemon with its two Night Light properties.
class FakeNightLight {
public:
    explicit FakeNightLight(QDBusConnection connection);
    // Switches Night Light and sets its temperature; PropertiesChanged follows.
    void set(bool active, unsigned temperature);

private:
    FakeDBusService m_service;
    bool m_active = false;
    unsigned m_temperature = 6500;
};

} // namespace quilo::test

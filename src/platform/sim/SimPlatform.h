// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Platform.h"
#include "platform/sim/SimApplicationShell.h"
#include "platform/sim/SimBacklight.h"
#include "platform/sim/SimColorFilter.h"
#include "platform/sim/SimDisplayServer.h"
#include "platform/sim/SimHttpClient.h"
#include "platform/sim/SimIdleMonitor.h"
#include "platform/sim/SimKeyTap.h"
#include "platform/sim/SimLocationManager.h"
#include "platform/sim/SimLoginItems.h"
#include "platform/sim/SimScreens.h"
#include "platform/sim/SimSoundRecording.h"
#include "platform/sim/SimUpdater.h"
#include "platform/sim/SimUserNotifications.h"
#include "platform/sim/SimWorkspace.h"

namespace quilo {

// One simulation of every facility over one run loop, and the `Platform` that refers to them.
// Tests reach the simulations through the public members to script the system and read what
// the services did. The run loop must outlive the simulation.
class SimPlatform {
public:
    explicit SimPlatform(RunLoop& loop);
    ~SimPlatform();
    SimPlatform(const SimPlatform&) = delete;
    SimPlatform& operator=(const SimPlatform&) = delete;

    Platform& platform() { return m_platform; }
    // Installs this platform as `Platform::current()` until it is destroyed.
    void makeCurrent();

    // A key pressed while this application has focus: the session tap sees it, then the
    // application's own key monitors.
    void pressKey(int keyCode)
    {
        keyTap.pressKey(keyCode);
        screens.typeKey(keyCode);
    }

    SimDisplayServer displayServer;
    SimBacklight backlight;
    SimColorFilter colorFilter;
    SimKeyTap keyTap;
    SimWorkspace workspace;
    SimUserNotifications userNotifications;
    SimLocationManager locationManager;
    SimLoginItems loginItems;
    SimUpdater updater;
    SimHttpClient httpClient;
    SimScreens screens;
    SimApplicationShell applicationShell;
    SimIdleMonitor idleMonitor;
    SimSessionMonitor sessionMonitor;
    SimSoundRecording soundRecording;

private:
    Platform m_platform;
    bool m_current = false;
};

} // namespace quilo

// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sim/SimPlatform.h"

namespace quilo {

SimPlatform::SimPlatform(RunLoop& loop)
    : displayServer(loop), keyTap(loop), workspace(loop), userNotifications(loop), locationManager(loop),
      updater(loop), httpClient(loop), screens(loop), applicationShell(loop), idleMonitor(loop),
      sessionMonitor(loop), soundRecording(loop), m_platform{displayServer, backlight,         colorFilter,     keyTap,
                                       workspace,     userNotifications, locationManager, loginItems,
                                       updater,       httpClient,        screens,         applicationShell,
                                       idleMonitor,   sessionMonitor, soundRecording}
{
}

SimPlatform::~SimPlatform()
{
    if (m_current)
        Platform::setCurrent(nullptr);
}

void SimPlatform::makeCurrent()
{
    Platform::setCurrent(&m_platform);
    m_current = true;
}

} // namespace quilo

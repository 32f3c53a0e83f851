// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/VirtualRunLoop.h"
#include "colour/LocationService.h"
#include "core/LaunchAtLoginService.h"
#include "core/SettingsManager.h"
#include "platform/sim/SimHttpClient.h"
#include "platform/sim/SimLocationManager.h"
#include "platform/sim/SimLoginItems.h"
#include "platform/sim/SimUpdater.h"
#include "platform/sim/SimWorkspace.h"
#include "ui/DeferredPopover.h"
#include "ui/QtPopover.h"
#include "ui/QuickViews.h"
#include "ui/UiHost.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <memory>

namespace quilo::test {

// A UI host with the windows linked in, over an in-memory settings store, a break state the test publishes,
// and the simulated updater, location manager and login items.
struct SurfacesFixture : testing::Test {
    SurfacesFixture()
    {
        host.setInputs(settings, BreakTimerSource::of(breakState, loop), updater);
        host.setPreferencesInputs(launchAtLogin, statistics, http, workspace);
        host.setOnboardingInputs(location);
    }

    // One turn of the Qt event loop: queued calls and deferred deletions run.
    static void turn()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The windows, linked in here as the program loads them from its module.
    QuickViews& views() { return static_cast<QuickViews&>(*host.views()); }
    // The real popover behind the shell's, once it has been shown.
    static QtPopover* shownPopover(Popover& popover)
    {
        return static_cast<QtPopover*>(static_cast<DeferredPopover&>(popover).shown());
    }

    DefaultsDomain domain{std::make_shared<MemoryDefaultsStorage>()};
    SettingsManager settings{domain};
    Published<BreakState> breakState{BreakState::idle()};
    VirtualRunLoop loop;
    SimUpdater updater{loop};
    SimLoginItems loginItems;
    LaunchAtLoginService launchAtLogin{loginItems};
    Published<BreakStatistics> statistics{BreakStatistics{}};
    SimHttpClient http{loop};
    SimWorkspace workspace{loop};
    SimLocationManager locationManager{loop};
    LocationService location{locationManager, settings};
    UiHost host{makeQuickViews};
};

} // namespace quilo::test

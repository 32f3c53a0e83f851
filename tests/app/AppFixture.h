// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/logic/AppDelegate.h"
#include "base/Calendar.h"
#include "base/NotificationCenter.h"
#include "base/VirtualRunLoop.h"
#include "breaks/AppMonitorService.h"
#include "breaks/AwayDetector.h"
#include "breaks/CallDetector.h"
#include "breaks/BreakOverlayController.h"
#include "breaks/BreakTimer.h"
#include "breaks/MeetingDetectorService.h"
#include "breaks/NotificationService.h"
#include "colour/ColorTemperatureService.h"
#include "colour/GammaController.h"
#include "colour/GrayscaleService.h"
#include "colour/LocationService.h"
#include "colour/ScheduleService.h"
#include "core/LaunchAtLoginService.h"
#include "core/SettingsManager.h"
#include "dimming/BrightnessController.h"
#include "dimming/DisplayService.h"
#include "dimming/DisplayServices.h"
#include "dimming/ShortcutsManager.h"
#include "dimming/UnifiedBrightnessApplier.h"
#include "platform/sim/SimPlatform.h"

#include <memory>
#include <string>
#include <vector>

namespace quilo::test {

// Every service over one simulated platform and one virtual run loop, wired as the running
// application wires them, with a delegate on top. The settings storage may be prepared before
// the services are built.
struct AppFixture {
    // By the time this body runs, every service and the delegate have been built, so they see the
    // displays arrive as a change. Display 1 is a built-in main screen with a backlight at 0.8;
    // display 2 stands to its right and has none, so tests can compare the two. The closing
    // runPosted() delivers what these additions posted. The launch is left to the test.
    explicit AppFixture(DefaultsDictionary stored = {}) : storage(std::make_shared<MemoryDefaultsStorage>(stored))
    {
        sim.displayServer.addDisplay({.id = 1, .bounds = {0, 0, 1440, 900}, .isMain = true, .isBuiltIn = true});
        sim.displayServer.addDisplay({.id = 2, .bounds = {1440, 0, 1920, 1080}});
        sim.backlight.addPanel(1, 0.8f);
        loop.runPosted();
    }

    // Members are built in the order written here and destroyed in reverse, and each takes those
    // above it. The order is therefore part of the wiring: moving a service above one it is given
    // would hand it an object not yet built. The loop comes first because nearly everything timed
    // depends on it.
    VirtualRunLoop loop;
    SimPlatform sim{loop};
    NotificationCenter center;
    Calendar calendar{loop};
    // Filled by the constructor before domain and settings are built on it. Tests keep access to
    // it to see what was really stored and how often it was synced.
    std::shared_ptr<MemoryDefaultsStorage> storage;
    DefaultsDomain domain{storage};
    SettingsManager settings{domain};
    DisplayService displayService{sim.displayServer};
    DisplayServices displayServices{sim.backlight};
    GammaController gammaController{displayService, sim.displayServer};
    BrightnessController brightnessController{displayService, displayServices};
    UnifiedBrightnessApplier applier{settings, gammaController, brightnessController, displayService,
                                     displayServices};
    GrayscaleService grayscale{gammaController, sim.colorFilter, loop};
    LocationService location{sim.locationManager, settings};
    ScheduleService schedule{location, loop, calendar};
    ColorTemperatureService colorTemperature{settings, gammaController, schedule, loop};
    MeetingDetectorService meetings{sim.workspace, loop, center};
    AwayDetector away{settings, sim.idleMonitor, sim.sessionMonitor, loop};
    CallDetector calls{sim.soundRecording};
    // Takes three detectors, which therefore stand above it; the overlay and the notifications
    // take the timer and stand below.
    BreakTimer breakTimer{settings, meetings, away, calls, loop, center};
    BreakOverlayController overlay{breakTimer, sim.screens, loop, center};
    NotificationService notifications{sim.userNotifications, breakTimer};
    ShortcutsManager shortcuts{settings, applier, sim.keyTap};
    LaunchAtLoginService launchAtLogin{sim.loginItems};
    AppMonitorService appMonitor{sim.workspace};

    // The list is positional, so it has to follow the order in which AppServices expects its
    // parts, which is not the order of the members here.
    AppServices services()
    {
        return AppServices{settings,      gammaController, brightnessController, grayscale,     breakTimer,
                           overlay,       colorTemperature, displayService,      location,      meetings,
                           notifications, schedule,        shortcuts,            launchAtLogin, applier,
                           appMonitor};
    }

    // Declared before the delegate, whose callback appends to it, so it exists for as long as that
    // callback can be called.
    std::vector<std::string> errorLog; // the lines the delegate wrote to the system log
    // Last, because services() names members that must all exist by now, and so that the delegate
    // is destroyed before the services it works with.
    AppDelegate delegate{services(), sim.platform(), [this](const std::string& line) { errorLog.push_back(line); }};
};

}  // namespace quilo::test

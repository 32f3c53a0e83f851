// SPDX-License-Identifier: GPL-3.0-or-later
// Loaded into KWin by Quilo while it runs: tells Quilo which application owns the active
// window, so that breaks wait while a meeting application is in front. Only the window's
// resource class and name are sent (never its title); empty ones when no window is active.
//
// A Quilo that ended without unloading the script (it crashed) must not be started again by the
// next window that comes to the front: a call to its bus name would start it through its D-Bus
// service file, so the name is asked about first (which starts nothing).
function report(window) {
    const resourceClass = window ? String(window.resourceClass) : "";
    const resourceName = window ? String(window.resourceName) : "";
    callDBus("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
             "app.quilo.Quilo", function (running) {
        if (running)
            callDBus("app.quilo.Quilo", "/app/quilo/Quilo", "app.quilo.Quilo1", "WindowActivated",
                     resourceClass, resourceName);
    });
}

workspace.windowActivated.connect(report);
report(workspace.activeWindow);

// SPDX-License-Identifier: GPL-3.0-or-later
// Loaded into KWin by Quilo while it runs: tells Quilo which application owns the active
// window, so that breaks wait while a meeting application is in front. Only the window's
// resource class and name are sent (never its title); nothing when no window is active.
function report(window) {
    const resourceClass = window ? String(window.resourceClass) : "";
    const resourceName = window ? String(window.resourceName) : "";
    callDBus("app.quilo.Quilo", "/app/quilo/Quilo", "app.quilo.Quilo1", "WindowActivated",
             resourceClass, resourceName);
}

workspace.windowActivated.connect(report);
report(workspace.activeWindow);

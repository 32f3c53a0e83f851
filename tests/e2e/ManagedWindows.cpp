// SPDX-License-Identifier: GPL-3.0-or-later
#include "ManagedWindows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>

namespace quilo::test {

namespace {

// A window listed a moment ago may be gone now (BadWindow); the default handler would end the
// test process for it.
int ignoreErrors(Display*, XErrorEvent*)
{
    return 0;
}

std::vector<unsigned long> longProperty(Display* display, Window window, const char* name, Atom type)
{
    std::vector<unsigned long> values;
    Atom actualType = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const Atom atom = XInternAtom(display, name, False);
    if (XGetWindowProperty(display, window, atom, 0, 4096, False, type, &actualType, &format, &items, &after,
                           &data) == Success &&
        actualType == type && format == 32 && data) {
        // Format 32 arrives as an array of long, whatever the size of long.
        const auto* longs = reinterpret_cast<const unsigned long*>(data);
        values.assign(longs, longs + items);
    }
    if (data)
        XFree(data);
    return values;
}

std::string title(Display* display, Window window)
{
    Atom actualType = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::string text;
    const Atom name = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    if (XGetWindowProperty(display, window, name, 0, 1024, False, utf8, &actualType, &format, &items, &after,
                           &data) == Success &&
        actualType == utf8 && format == 8 && data)
        text.assign(reinterpret_cast<const char*>(data), items);
    if (data)
        XFree(data);
    if (!text.empty())
        return text;
    char* legacy = nullptr;
    if (XFetchName(display, window, &legacy) && legacy) {
        text = legacy;
        XFree(legacy);
    }
    return text;
}

} // namespace

std::vector<ManagedWindow> ManagedWindows::list(const std::string& displayName)
{
    std::vector<ManagedWindow> windows;
    Display* display = XOpenDisplay(displayName.c_str());
    if (!display)
        return windows;
    auto* previous = XSetErrorHandler(ignoreErrors);
    for (const unsigned long id :
         longProperty(display, DefaultRootWindow(display), "_NET_CLIENT_LIST", XA_WINDOW)) {
        const Window window = static_cast<Window>(id);
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display, window, &attributes))
            continue;
        ManagedWindow w;
        w.id = static_cast<std::uint32_t>(window);
        const auto pid = longProperty(display, window, "_NET_WM_PID", XA_CARDINAL);
        w.pid = pid.empty() ? 0 : static_cast<pid_t>(pid.front());
        w.title = title(display, window);
        w.width = attributes.width;
        w.height = attributes.height;
        Window child = None;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &w.x, &w.y, &child);
        if (const auto frame = longProperty(display, window, "_NET_FRAME_EXTENTS", XA_CARDINAL);
            frame.size() == 4) {
            w.frameLeft = static_cast<int>(frame[0]);
            w.frameRight = static_cast<int>(frame[1]);
            w.frameTop = static_cast<int>(frame[2]);
            w.frameBottom = static_cast<int>(frame[3]);
        }
        const Atom skip = XInternAtom(display, "_NET_WM_STATE_SKIP_TASKBAR", False);
        for (const unsigned long state : longProperty(display, window, "_NET_WM_STATE", XA_ATOM))
            w.skipTaskbar = w.skipTaskbar || state == skip;
        w.mapped = attributes.map_state == IsViewable;
        windows.push_back(w);
    }
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return windows;
}

std::vector<ManagedWindow> ManagedWindows::mappedOf(const std::string& displayName, pid_t pid)
{
    auto windows = list(displayName);
    std::erase_if(windows, [pid](const ManagedWindow& w) { return !w.mapped || w.pid != pid; });
    return windows;
}

} // namespace quilo::test

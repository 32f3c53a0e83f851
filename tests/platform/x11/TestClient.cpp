// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/x11/TestClient.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace quilo::test {

// Plays an ordinary X application on a connection of its own: it creates windows, sets their
// properties, asks for activation and reads back what the window manager publishes on the root
// window. Requests end in XSync, which proves only that the server has processed them. The window
// manager reacts later in its own process, so tests follow a request with waitUntil() and a check
// such as isManaged() or activeWindow(). The connection must be open, as isOpen() tells, before
// anything else is called.
TestClient::TestClient(const std::string& displayName) : m_display(XOpenDisplay(displayName.c_str())) {}

TestClient::~TestClient()
{
    if (m_display)
        XCloseDisplay(m_display);
}

::Window TestClient::createWindow(const WindowSpec& spec)
{
    XSetWindowAttributes attributes{};
    attributes.event_mask = spec.eventMask;
    attributes.background_pixel = BlackPixel(m_display, DefaultScreen(m_display));
    const ::Window window = XCreateWindow(m_display, root(), 0, 0, static_cast<unsigned>(spec.width),
                                          static_cast<unsigned>(spec.height), 0, CopyFromParent, InputOutput,
                                          CopyFromParent, CWEventMask | CWBackPixel, &attributes);
    // WM_CLASS is two strings, each ended by a null byte: "xterm" and "XTerm" make 12 bytes. If
    // just one is given, the other is stored as an empty string.
    if (!spec.instance.empty() || !spec.windowClass.empty()) {
        const std::string wmClass = spec.instance + '\0' + spec.windowClass + '\0';
        setProperty(window, "WM_CLASS", XA_STRING, 8, wmClass.data(), static_cast<int>(wmClass.size()));
    }
    // An empty but present name sets an empty title, while no name leaves the property off.
    if (spec.name)
        setProperty(window, "_NET_WM_NAME", atom("UTF8_STRING"), 8, spec.name->data(),
                    static_cast<int>(spec.name->size()));
    if (spec.pid != 0)
        setProperty(window, "_NET_WM_PID", XA_CARDINAL, 32, &spec.pid, 1);
    // Written straight into the property because the window is not mapped yet; window managers
    // read the initial state from there when it is mapped.
    if (spec.fullScreen) {
        const Atom state = atom("_NET_WM_STATE_FULLSCREEN");
        setProperty(window, "_NET_WM_STATE", XA_ATOM, 32, &state, 1);
    }
    if (spec.desktop) {
        const Atom type = atom("_NET_WM_WINDOW_TYPE_DESKTOP");
        setProperty(window, "_NET_WM_WINDOW_TYPE", XA_ATOM, 32, &type, 1);
    }
    // The window accepts focus when the window manager gives it.
    XWMHints hints{};
    hints.flags = InputHint;
    hints.input = True;
    XSetWMHints(m_display, window, &hints);
    // Mapping comes last, so the window manager finds the properties in place when it first sees
    // the window.
    if (spec.mapped)
        map(window);
    XSync(m_display, False);
    return window;
}

void TestClient::map(::Window window)
{
    XMapWindow(m_display, window);
    XSync(m_display, False);
}

void TestClient::setProperty(::Window window, const char* property, Atom type, int format, const void* data,
                             int items)
{
    // The item count is in units of the format, not bytes, and format 32 data must point to longs,
    // even where a long has 64 bits.
    XChangeProperty(m_display, window, atom(property), type, format, PropModeReplace,
                    static_cast<const unsigned char*>(data), items);
    XSync(m_display, False);
}

void TestClient::activate(::Window window)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = atom("_NET_ACTIVE_WINDOW");
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2; // from a pager: window managers honour it without focus-stealing rules
    event.xclient.data.l[1] = CurrentTime;
    // The event goes to the root window with the substructure masks, which is where a window
    // manager listens; the target window is named inside the event.
    XSendEvent(m_display, root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(m_display, False);
}

void TestClient::destroy(::Window window)
{
    XDestroyWindow(m_display, window);
    XSync(m_display, False);
}

std::vector<::Window> TestClient::windowList(const char* property) const
{
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::vector<::Window> windows;
    // The limit of 4096 counts 32-bit units, so up to 4096 windows are read. A missing property
    // reports type None and gives an empty list, as does one of another type.
    if (XGetWindowProperty(m_display, root(), atom(property), 0, 4096, False, XA_WINDOW, &type, &format,
                           &items, &after, &data) == Success &&
        type == XA_WINDOW && format == 32) {
        // Xlib hands format-32 items over as longs.
        const auto* values = reinterpret_cast<const unsigned long*>(data);
        windows.assign(values, values + items);
    }
    if (data)
        XFree(data);
    return windows;
}

::Window TestClient::activeWindow() const
{
    // The property holds a single window, read as a list of one.
    const auto windows = windowList("_NET_ACTIVE_WINDOW");
    return windows.empty() ? None : windows.front();
}

bool TestClient::isManaged(::Window window) const
{
    const auto clients = windowList("_NET_CLIENT_LIST");
    if (std::ranges::find(clients, window) == clients.end())
        return false;
    // Being listed is not enough: a minimised window can stay in the client list without being
    // viewable.
    XWindowAttributes attributes{};
    return XGetWindowAttributes(m_display, window, &attributes) && attributes.map_state == IsViewable;
}

bool TestClient::waitUntil(const std::function<bool()>& done, double seconds)
{
    // The steady clock keeps the limit independent of changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (true) {
        XSync(m_display, False);
        // Tested before the deadline, so the condition is checked at least once, even with a limit
        // of zero.
        if (done())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace quilo::test

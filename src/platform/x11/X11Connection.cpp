// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/x11/X11Connection.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <utility>
#include <vector>

namespace quilo {

namespace {

// Xlib's handlers are process-wide; they find the connection by its Display.
std::vector<std::pair<Display*, X11Connection*>>& registry()
{
    // Allocated once and never freed, so the list remains valid for connections and Xlib callbacks
    // that run during static destruction.
    static auto* connections = new std::vector<std::pair<Display*, X11Connection*>>();
    return *connections;
}

X11Connection* connectionFor(Display* display)
{
    for (const auto& [d, c] : registry()) {
        if (d == display)
            return c;
    }
    return nullptr;
}

// Only reports the loss. After it returns, Xlib calls the display's exit handler, which is
// `handleXIOExit` once the constructor has set it.
int reportIOError(Display* display)
{
    std::fprintf(stderr, "quilo: lost the connection to the X server %s\n",
                 display ? DisplayString(display) : "");
    return 0;
}

} // namespace

void recordXError(X11Connection& connection, int errorCode, unsigned long serial, int requestCode,
                  int minorCode)
{
    connection.recordError(errorCode, serial, requestCode, minorCode);
}

namespace {

// Replaces Xlib's default handler, which would end the process. An error on a Display that is not
// in the registry is dropped.
int handleXError(Display* display, XErrorEvent* error)
{
    if (auto* connection = connectionFor(display))
        recordXError(*connection, error->error_code, error->serial, error->request_code, error->minor_code);
    return 0;
}

} // namespace

void handleXIOExit(Display*, void* data)
{
    // Returning instead of exiting leaves the Display flagged broken: Xlib turns every later
    // request into a no-op, and the application quits through its normal termination.
    static_cast<X11Connection*>(data)->markLost();
}

X11Connection::X11Connection(RunLoop& loop, const std::string& displayName) : m_loop(loop)
{
    static const bool handlersInstalled = [] {
        XSetErrorHandler(handleXError);
        XSetIOErrorHandler(reportIOError);
        return true;
    }();
    (void)handlersInstalled;

    m_display = XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str());
    if (!m_display)
        return;
    // Registered before any further request, so that errors from the extension queries below
    // already find this connection.
    registry().emplace_back(m_display, this);
    XSetIOErrorExitHandler(m_display, handleXIOExit, this);
    m_displayName = DisplayString(m_display);
    m_screen = DefaultScreen(m_display);
    m_root = RootWindow(m_display, m_screen);

    if (XQueryExtension(m_display, "RANDR", &m_randr.majorOpcode, &m_randr.eventBase, &m_randr.errorBase) &&
        XRRQueryVersion(m_display, &m_randr.majorVersion, &m_randr.minorVersion)) {
        // CRTCs and outputs came with RandR 1.2, so 1.1 counts as absent while 1.2 and 2.0 count
        // as present.
        m_randr.present =
            m_randr.majorVersion > 1 || (m_randr.majorVersion == 1 && m_randr.minorVersion >= 2);
    }
    if (XQueryExtension(m_display, "XInputExtension", &m_xinput.majorOpcode, &m_xinput.eventBase,
                        &m_xinput.errorBase)) {
        // These go in as the version the client wants and come back as the one the server
        // supports. A server with 2.0 is still marked present, so code that needs more must look
        // at `minorVersion`.
        int major = 2;
        int minor = 2;
        if (XIQueryVersion(m_display, &major, &minor) == Success) {
            m_xinput.present = true;
            m_xinput.majorVersion = major;
            m_xinput.minorVersion = minor;
        }
    }

    // Without a Qt application nothing watches the socket, and events are delivered only when
    // `sync` or `dispatchPending` is called.
    if (QCoreApplication::instance()) {
        m_notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(m_display), QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { dispatchPending(); });
    }
}

X11Connection::~X11Connection()
{
    *m_alive = false;
    m_notifier.reset();
    if (!m_display)
        return;
    // A lost Display is left alone: closing it would talk to a server that is gone.
    if (!m_lost)
        XCloseDisplay(m_display);
    // Removed only after the close, so that errors arriving while XCloseDisplay flushes its last
    // requests still find this connection.
    std::erase_if(registry(), [this](const auto& entry) { return entry.second == this; });
}

Subscription X11Connection::addEventHandler(std::function<void(XEvent&)> handler)
{
    return m_handlers.connect(std::move(handler));
}

Subscription X11Connection::onConnectionLost(std::function<void()> observer)
{
    return m_lostObservers.connect(std::move(observer));
}

void X11Connection::dispatchPending()
{
    // A handler may call `sync`, which leads back here. The nested call returns at once, and the
    // outer loop delivers the events that were queued meanwhile, so handlers never run inside one
    // another.
    if (!isUsable() || m_dispatching)
        return;
    m_dispatching = true;
    while (!m_lost && XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        // Generic (XInput2) events carry their data in a cookie fetched once for all handlers.
        const bool cookie = event.type == GenericEvent && XGetEventData(m_display, &event.xcookie);
        m_handlers.notify(event);
        if (cookie)
            XFreeEventData(m_display, &event.xcookie);
    }
    m_dispatching = false;
}

bool X11Connection::sync()
{
    if (!isUsable())
        return false;
    XSync(m_display, False);
    // XSync may have moved events from the socket into Xlib's queue, where the notifier no longer
    // sees them; without this they could wait until the next traffic.
    dispatchPending();
    return isUsable();
}

void X11Connection::flush()
{
    if (isUsable())
        XFlush(m_display);
}

void X11Connection::recordError(int errorCode, unsigned long serial, int requestCode, int minorCode)
{
    // Serials tell the trap's own requests from earlier ones: with a first serial of 120, a late
    // error for request 118 is not recorded in it, while one for 120 is.
    if (m_trap && serial >= m_trap->m_firstSerial) {
        // Keeps the first error. A code of 0 is replaced, because `failed` reads 0 as no error.
        if (m_trap->m_errorCode == 0)
            m_trap->m_errorCode = errorCode ? errorCode : BadImplementation;
        m_trap->m_failedSerials.push_back(serial);
        return;
    }
    // Outside a trap: one line per kind of failure, never an exit.
    static std::set<std::pair<int, int>> reported;
    // The minor code is not part of the key, so two requests of one extension that fail with the
    // same error print a single line. The set is shared by all connections.
    if (reported.emplace(requestCode, errorCode).second) {
        char text[128] = {};
        XGetErrorText(m_display, errorCode, text, sizeof text);
        std::fprintf(stderr, "quilo: X request %d.%d failed: %s (ignored)\n", requestCode, minorCode, text);
    }
}

void X11Connection::markLost()
{
    if (m_lost)
        return;
    m_lost = true;
    if (m_notifier)
        m_notifier->setEnabled(false);
    std::weak_ptr<bool> alive = m_alive;
    // Posted because this runs inside whichever Xlib call met the failure; observers run later
    // from the loop. The `alive` flag covers a connection destroyed before then.
    m_loop.post([this, alive] {
        if (auto a = alive.lock(); a && *a)
            m_lostObservers.notify();
    });
}

X11Connection::ErrorTrap::ErrorTrap(X11Connection& connection) : m_connection(connection)
{
    // Traps nest: the new one takes the errors and the destructor puts the outer one back, so they
    // must end in reverse order of creation.
    m_outer = std::exchange(connection.m_trap, this);
    // Both start at the next request's serial, so a trap under which nothing is sent needs no
    // round trip at its end.
    if (connection.isUsable())
        m_firstSerial = m_syncedSerial = NextRequest(connection.display());
}

X11Connection::ErrorTrap::~ErrorTrap()
{
    // Errors of this trap's requests that have not arrived yet must not be printed as stray
    // ones; a round trip collects them while the trap still listens.
    if (m_connection.isUsable() && NextRequest(m_connection.display()) != m_syncedSerial)
        XSync(m_connection.display(), False);
    m_connection.m_trap = m_outer;
}

// Errors arrive asynchronously, so the answer is known only after a round trip. `sync` also
// dispatches events, so handlers may run before this returns. A lost connection counts as failure.
bool X11Connection::ErrorTrap::failed()
{
    m_connection.sync();
    if (m_connection.isUsable())
        m_syncedSerial = NextRequest(m_connection.display());
    return m_errorCode != 0 || !m_connection.isUsable();
}

} // namespace quilo

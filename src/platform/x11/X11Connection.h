// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/RunLoop.h"
#include "base/Signal.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QSocketNotifier;

// Xlib's types, declared without Xlib.h: its macros (Bool, Status, None, ...) break Qt headers
// included after it, so this header stays free of them. Sources include Qt first, then X11.
struct _XDisplay;
union _XEvent;

namespace quilo {

// One Xlib connection to the X server, shared by every X11 backend object of the process.
//
// Events: every event read from the connection goes to the registered handlers, in the order
// they registered, synchronously inside `dispatchPending`. `dispatchPending` runs from the main
// run loop when the connection's socket becomes readable (a QSocketNotifier, when a
// QCoreApplication exists) and after every `sync`, because a round trip reads events into
// Xlib's queue where the socket notifier no longer sees them. Handlers may therefore run inside
// any backend call that syncs: they must only record what happened and post the work that
// reaches the services to the run loop.
//
// Errors: X protocol errors never end the process (Xlib's default handler would exit on a
// BadMatch from a CRTC that has just gone). Inside an `ErrorTrap` the first error is recorded
// for the caller; outside one it is printed once per kind on standard error and ignored.
//
// Server loss: when the server goes away (the session ended, the server crashed) Xlib reports
// an I/O error. The connection then marks itself lost, stops watching the socket (a closed
// socket stays readable, which would otherwise spin the loop), and reports once, on the run
// loop, to the `onConnectionLost` observers; the application quits from there. Xlib is told not
// to exit, so the quit runs the normal termination. After the loss every request is a no-op:
// backend objects check `isUsable()` before talking to the server, and nothing is restored on
// a server that no longer exists.
class X11Connection {
public:
    // Opens `displayName` (empty: $DISPLAY). Check `isUsable()`: a connection that could not be
    // opened is never usable.
    explicit X11Connection(RunLoop& loop, const std::string& displayName = {});
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    // Open and not lost.
    bool isUsable() const { return m_display && !m_lost; }
    bool isLost() const { return m_lost; }
    // Null when the connection could not be opened. Do not use it once lost.
    _XDisplay* display() const { return m_display; }
    unsigned long rootWindow() const { return m_root; }
    int screen() const { return m_screen; }
    // The display's name as Xlib resolved it (":0", ":1.0"); empty when not opened.
    const std::string& displayName() const { return m_displayName; }

    struct Extension {
        bool present = false;
        int majorOpcode = 0;
        int eventBase = 0;
        int errorBase = 0;
        int majorVersion = 0;
        int minorVersion = 0;
    };
    // RandR, queried at opening (present only with version 1.2 or later, the first with CRTCs).
    const Extension& randr() const { return m_randr; }
    // XInput, queried at opening (present only with XInput 2.0 or later).
    const Extension& xinput() const { return m_xinput; }

    // Every event read from the connection, in registration order (see the class comment).
    [[nodiscard]] Subscription addEventHandler(std::function<void(_XEvent&)> handler);
    // Reports the loss of the server once, on the run loop.
    [[nodiscard]] Subscription onConnectionLost(std::function<void()> observer);

    // Reads what has arrived without blocking and dispatches every queued event. Reentrant
    // calls (a handler that syncs) return at once; the outer call picks the new events up.
    void dispatchPending();
    // A round trip: flushes, waits until the server has processed every request, then
    // dispatches the events that arrived. False when the connection is not usable (or was lost
    // during the round trip).
    bool sync();
    // Flushes the output buffer without waiting.
    void flush();

    // Records X errors of the requests made while it lives. `failed()` syncs first, so the
    // errors of every request made so far are in.
    class ErrorTrap {
    public:
        explicit ErrorTrap(X11Connection& connection);
        ~ErrorTrap();
        ErrorTrap(const ErrorTrap&) = delete;
        ErrorTrap& operator=(const ErrorTrap&) = delete;

        // Syncs, then tells whether a request failed (or the connection was lost).
        bool failed();
        // The first error's code (BadMatch, BadValue, ...); 0 when none.
        int errorCode() const { return m_errorCode; }
        // Whether the request with this serial (NextRequest before it was sent) failed; known
        // after `failed()` has collected the answers.
        bool failedAt(unsigned long serial) const
        {
            return std::find(m_failedSerials.begin(), m_failedSerials.end(), serial) != m_failedSerials.end();
        }

    private:
        friend class X11Connection;
        X11Connection& m_connection;
        ErrorTrap* m_outer = nullptr;
        unsigned long m_firstSerial = 0;
        unsigned long m_syncedSerial = 0; // the next request's serial at the last round trip
        int m_errorCode = 0;
        std::vector<unsigned long> m_failedSerials;
    };

private:
    friend void handleXIOExit(_XDisplay*, void*);
    friend void recordXError(X11Connection&, int errorCode, unsigned long serial, int requestCode,
                             int minorCode);

    void recordError(int errorCode, unsigned long serial, int requestCode, int minorCode);
    void markLost();

    RunLoop& m_loop;
    _XDisplay* m_display = nullptr;
    unsigned long m_root = 0;
    int m_screen = 0;
    std::string m_displayName;
    Extension m_randr;
    Extension m_xinput;
    bool m_lost = false;
    bool m_dispatching = false;
    ErrorTrap* m_trap = nullptr;
    std::unique_ptr<QSocketNotifier> m_notifier;
    Signal<_XEvent&> m_handlers;
    Signal<> m_lostObservers;
    // Guards the posted loss report against a connection destroyed before it runs.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace quilo

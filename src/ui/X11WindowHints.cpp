// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/X11WindowHints.h"

#include <QGuiApplication>
#include <QWindow>

// Last: Xlib's macros (Bool, Status, None) would break the Qt headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <vector>

namespace quilo {

// Sets and reads window manager hints over Qt's own X11 connection. Both functions look up the
// display first and stop there without one: skipTaskbar() changes nothing,
// compositingManagerRunning() answers true. Otherwise the first rewrites a property of the window,
// and the second asks who owns a selection.
void skipTaskbar(QWindow& window)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display)
        return;
    // Forces the native window into being, as the property is attached to its id.
    window.create();
    const auto id = static_cast<::Window>(window.winId());
    const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    std::vector<Atom> states;
    // Keep whatever is already there.
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, id, state, 0, 64, False, XA_ATOM, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
        // The property is taken over only as a list of atoms; with anything else the list starts
        // empty.
        if (type == XA_ATOM && format == 32) {
            const auto* atoms = reinterpret_cast<const Atom*>(data);
            states.assign(atoms, atoms + count);
        }
        XFree(data);
    }
    for (const char* name : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
        const Atom atom = XInternAtom(display, name, False);
        if (std::find(states.begin(), states.end(), atom) == states.end())
            states.push_back(atom);
    }
    XChangeProperty(display, id, state, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(states.data()),
                    static_cast<int>(states.size()));
    // Xlib buffers requests; the flush sends the change now, ahead of a later show().
    XFlush(display);
}

bool compositingManagerRunning()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display)
        return true;
    // On screen 0 the name is _NET_WM_CM_S0.
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(display));
    const Atom selection = XInternAtom(display, name.constData(), False);
    return XGetSelectionOwner(display, selection) != 0;
}

} // namespace quilo

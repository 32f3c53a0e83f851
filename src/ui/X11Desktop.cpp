// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/X11Desktop.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

// Last: Xlib's macros (Bool, Status, None) would break the Qt headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <vector>

namespace quilo {

namespace {

// Asks the X server directly for what the rest of the program needs to know of the desktop, and
// sets window states there. Each public function begins with x11Display(), which gives null when
// there is no application object or Qt does not run on X11; each then takes its own fallback
// before any Xlib call. workArea() also reads root window properties through cardinals() and
// converts them to Qt's coordinates. The display connection is Qt's own, so it is used here but
// not closed.
Display* x11Display()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

// Reads a CARDINAL list from the root window, at most 1024 items. A property that is absent or of
// another type or format gives an empty vector, which callers treat as "not published".
std::vector<long> cardinals(Display* display, const char* name)
{
    std::vector<long> values;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, name, False), 0, 1024,
                           False, XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
        data) {
        // Xlib hands out format 32 data as C longs, even where a long has 64 bits, hence the cast
        // to long and not to a 32-bit type.
        if (type == XA_CARDINAL && format == 32) {
            const auto* items = reinterpret_cast<const long*>(data);
            values.assign(items, items + count);
        }
        XFree(data);
    }
    return values;
}

} // namespace

void skipTaskbar(QWindow& window)
{
    Display* display = x11Display();
    if (!display)
        return;
    // winId() below needs a native window to name.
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
    if (XGetWindowProperty(display, id, state, 0, 64, False, XA_ATOM, &type, &format, &count, &after,
                           &data) == Success &&
        data) {
        if (type == XA_ATOM && format == 32) {
            const auto* atoms = reinterpret_cast<const Atom*>(data);
            states.assign(atoms, atoms + count);
        }
        XFree(data);
    }
    // An atom already in the list is not added again, so repeated calls leave one of each.
    for (const char* name : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
        const Atom atom = XInternAtom(display, name, False);
        if (std::find(states.begin(), states.end(), atom) == states.end())
            states.push_back(atom);
    }
    // Replacing overwrites the whole property, which is why the existing states were read first.
    XChangeProperty(display, id, state, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(states.data()), static_cast<int>(states.size()));
    XFlush(display);
}

QRect workArea(const QScreen& screen)
{
    const QRect available = screen.availableGeometry();
    Display* display = x11Display();
    if (!display)
        return available;
    const auto areas = cardinals(display, "_NET_WORKAREA");
    const auto current = cardinals(display, "_NET_CURRENT_DESKTOP");
    std::size_t desktop =
        current.empty() || current.front() < 0 ? 0 : static_cast<std::size_t>(current.front());
    // The list holds x, y, width and height for each desktop in turn. Desktop 2 needs 12 values;
    // if there are just 4, the first rectangle serves instead.
    if (areas.size() < 4 * (desktop + 1))
        desktop = 0;
    if (areas.size() < 4)
        return available;
    // Device pixels to Qt's coordinates: the screen keeps its top-left, the rest is scaled.
    const qreal ratio = screen.devicePixelRatio();
    const QRect logical = screen.geometry();
    const QPoint nativeOrigin = logical.topLeft() * ratio;
    const auto scaled = [&](long x, long y) {
        return logical.topLeft() +
               (QPointF(static_cast<qreal>(x), static_cast<qreal>(y)) - QPointF(nativeOrigin)) / ratio;
    };
    const long* a = areas.data() + 4 * desktop;
    const QPointF topLeft = scaled(a[0], a[1]);
    const QPointF bottomRight = scaled(a[0] + a[2], a[1] + a[3]);
    // Rounds outwards to whole pixels, then cuts off what lies on other monitors.
    const QRect area = QRectF(topLeft, bottomRight).toAlignedRect().intersected(logical);
    return area.isEmpty() ? available : area.intersected(available);
}

bool compositingManagerRunning()
{
    Display* display = x11Display();
    if (!display)
        return true;
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(display));
    const Atom selection = XInternAtom(display, name.constData(), False);
    // Zero means that no client owns the selection.
    return XGetSelectionOwner(display, selection) != 0;
}

} // namespace quilo

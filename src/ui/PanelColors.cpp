// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/PanelColors.h"

#include <QByteArray>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

// Last: Xlib's macros (Bool, Status, None) would break the Qt headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace quilo {

namespace {

double relativeLuminance(const QColor& c)
{
    const auto channel = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor& a, const QColor& b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

int g_errors = 0;
int countError(Display*, XErrorEvent*)
{
    ++g_errors;
    return 0;
}

// Runs `requests` with X errors counted instead of ending the process; true when none came.
template <typename F> bool withoutXErrors(Display* display, F&& requests)
{
    XSync(display, False);
    g_errors = 0;
    auto* previous = XSetErrorHandler(countError);
    requests();
    XSync(display, False);
    XSetErrorHandler(previous);
    return g_errors == 0;
}

// A property of 32-bit items (atoms, windows, cardinals), empty when absent or of another type.
std::vector<unsigned long> longs(Display* display, ::Window window, const char* name, Atom type)
{
    std::vector<unsigned long> values;
    const Atom property = XInternAtom(display, name, False);
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 4096, False, type, &actualType, &format, &count,
                           &after, &data) == Success &&
        data) {
        if (actualType == type && format == 32) {
            const auto* items = reinterpret_cast<const unsigned long*>(data);
            values.assign(items, items + count);
        }
        XFree(data);
    }
    return values;
}

std::optional<QColor> trayForeground(Display* display)
{
    const QByteArray selection = "_NET_SYSTEM_TRAY_S" + QByteArray::number(DefaultScreen(display));
    const ::Window tray = XGetSelectionOwner(display, XInternAtom(display, selection.constData(), False));
    if (tray == 0)
        return std::nullopt;
    // Twelve cardinals of 16 bits: foreground, error, warning and success, red, green, blue each.
    const auto values = longs(display, tray, "_NET_SYSTEM_TRAY_COLORS", XA_CARDINAL);
    if (values.size() < 3)
        return std::nullopt;
    return QColor::fromRgba64(static_cast<quint16>(values[0]), static_cast<quint16>(values[1]),
                              static_cast<quint16>(values[2]));
}

bool isDock(Display* display, ::Window window)
{
    const Atom dock = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DOCK", False);
    for (const unsigned long type : longs(display, window, "_NET_WM_WINDOW_TYPE", XA_ATOM)) {
        if (type == dock)
            return true;
    }
    return false;
}

// The viewable dock windows: the managed ones, else the top-level ones (a panel without a
// window manager).
std::vector<::Window> docks(Display* display)
{
    const ::Window root = DefaultRootWindow(display);
    std::vector<::Window> candidates;
    for (const unsigned long w : longs(display, root, "_NET_CLIENT_LIST", XA_WINDOW))
        candidates.push_back(static_cast<::Window>(w));
    ::Window rootReturn = 0;
    ::Window parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, root, &rootReturn, &parent, &children, &count) && children) {
        candidates.insert(candidates.end(), children, children + count);
        XFree(children);
    }
    std::vector<::Window> found;
    for (const ::Window w : candidates) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, w, &attributes) && attributes.map_state == IsViewable &&
            isDock(display, w) && std::find(found.begin(), found.end(), w) == found.end())
            found.push_back(w);
    }
    return found;
}

QRect rootRect(Display* display, ::Window window)
{
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes))
        return {};
    int x = 0;
    int y = 0;
    ::Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    return QRect(x, y, attributes.width, attributes.height);
}

// The commonest pixel of the window's own contents, every fourth pixel sampled.
std::optional<QColor> commonColor(Display* display, ::Window window, QSize size)
{
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(size.width()),
                              static_cast<unsigned>(size.height()), AllPlanes, ZPixmap);
    if (!image)
        return std::nullopt;
    std::optional<QColor> result;
    if (image->red_mask == 0xff0000 && image->green_mask == 0xff00 && image->blue_mask == 0xff) {
        std::map<unsigned long, int> counts;
        unsigned long best = 0;
        int bestCount = 0;
        for (int y = 0; y < size.height(); y += 4) {
            for (int x = 0; x < size.width(); x += 4) {
                const unsigned long pixel = XGetPixel(image, x, y) & 0xffffff;
                if (++counts[pixel] > bestCount) {
                    bestCount = counts[pixel];
                    best = pixel;
                }
            }
        }
        if (bestCount > 0)
            result = QColor::fromRgb(static_cast<QRgb>(best));
    }
    XDestroyImage(image);
    return result;
}

std::optional<QColor> panelBackground(Display* display, std::optional<QRect> icon)
{
    std::optional<QColor> found;
    withoutXErrors(display, [&] {
        const auto panels = docks(display);
        ::Window chosen = panels.empty() ? 0 : panels.front();
        QRect area = chosen ? rootRect(display, chosen) : QRect();
        if (icon) {
            for (const ::Window w : panels) {
                const QRect r = rootRect(display, w);
                if (r.contains(icon->center())) {
                    chosen = w;
                    area = r;
                    break;
                }
            }
        }
        if (chosen && !area.isEmpty())
            found = commonColor(display, chosen, area.size());
    });
    return found;
}

} // namespace

PanelColors readPanelColors(_XDisplay* display, std::optional<QRect> icon)
{
    PanelColors colors;
    if (!display)
        return colors;
    withoutXErrors(display, [&] { colors.trayForeground = trayForeground(display); });
    colors.panelBackground = panelBackground(display, icon);
    return colors;
}

QColor trayIconColor(const PanelColors& colors, const QColor& paletteText)
{
    if (colors.trayForeground && colors.trayForeground->isValid())
        return *colors.trayForeground;
    if (colors.panelBackground && colors.panelBackground->isValid()) {
        const QColor white(Qt::white);
        const QColor black(Qt::black);
        return contrast(white, *colors.panelBackground) >= contrast(black, *colors.panelBackground) ? white
                                                                                                    : black;
    }
    return paletteText;
}

} // namespace quilo

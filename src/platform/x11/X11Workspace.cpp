// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/x11/X11Workspace.h"

#include "platform/common/AppAlias.h"
#include "platform/common/PropertyText.h"
#include "platform/common/UrlOpener.h"

#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>
#include <X11/extensions/Xrandr.h>
#include <xcb/xcb.h>


#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

namespace quilo {

struct X11Workspace::Atoms {
    Atom activeWindow = None;
    Atom clientList = None;
    Atom clientListStacking = None;
    Atom wmPid = None;
    Atom wmName = None;
    Atom utf8String = None;
    Atom compoundText = None;
    Atom wmWindowType = None;
    Atom wmWindowTypeDesktop = None;
};

namespace {

// Longest lists read from the root window; a session has far fewer windows.
constexpr std::uint32_t maxWindows = 4096;
// WM_CLASS holds two short names; anything longer than this is cut.
constexpr std::uint32_t maxClassBytes = 1024;

// One property as read: the bytes (at most what was asked for) and how they are typed.
struct Property {
    bool exists = false;
    xcb_atom_t type = XCB_NONE;
    std::uint8_t format = 0;
    std::string bytes;

    // The 32-bit items of a format-32 property of `expectedType`; empty otherwise.
    std::vector<std::uint32_t> items(xcb_atom_t expectedType) const
    {
        std::vector<std::uint32_t> out;
        if (!exists || format != 32 || type != expectedType)
            return out;
        out.resize(bytes.size() / 4);
        std::memcpy(out.data(), bytes.data(), out.size() * 4);
        return out;
    }
};

xcb_get_property_cookie_t requestProperty(xcb_connection_t* c, std::uint32_t window, Atom property,
                                          std::uint32_t maxBytes)
{
    // The server sends no more than asked for: a client that wrote megabytes costs nothing here.
    return xcb_get_property(c, 0, window, static_cast<xcb_atom_t>(property), XCB_GET_PROPERTY_TYPE_ANY, 0,
                            (maxBytes + 3) / 4);
}

Property takeProperty(xcb_connection_t* c, xcb_get_property_cookie_t cookie)
{
    Property p;
    xcb_generic_error_t* error = nullptr;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, &error);
    std::free(error);
    if (!reply)
        return p;
    if (reply->type != XCB_NONE && (reply->format == 8 || reply->format == 16 || reply->format == 32)) {
        const int length = xcb_get_property_value_length(reply);
        const auto* value = static_cast<const char*>(xcb_get_property_value(reply));
        if (length >= 0 && value) {
            p.exists = true;
            p.type = reply->type;
            p.format = reply->format;
            p.bytes.assign(value, static_cast<std::size_t>(length));
        }
    }
    std::free(reply);
    return p;
}

// Text of a window name property: UTF8_STRING as UTF-8, STRING as Latin-1, COMPOUND_TEXT only
// when it is plain ASCII (its escape sequences switch character sets this process does not
// decode).
std::optional<std::string> nameText(const Property& p, Atom utf8String, Atom compoundText)
{
    if (!p.exists || p.format != 8)
        return std::nullopt;
    std::string text;
    if (p.type == utf8String) {
        text = PropertyText::fromUtf8(p.bytes, PropertyText::maxNameBytes);
    } else if (p.type == XA_STRING) {
        text = PropertyText::fromLatin1(p.bytes, PropertyText::maxNameBytes);
    } else if (p.type == compoundText &&
               std::ranges::all_of(p.bytes, [](char ch) { return ch > 0 && ch < 0x7F && ch != 0x1B; })) {
        text = PropertyText::fromLatin1(p.bytes, PropertyText::maxNameBytes);
    } else {
        return std::nullopt;
    }
    if (text.find_first_not_of(' ') == std::string::npos)
        return std::nullopt;
    return text;
}

// The executable `program` in a directory of PATH; empty when there is none.
// A reply of a request whose error, if any, only means "no answer" (the window has gone).
// `error` is where the reply call stored its error (read only after that call has run).
template <typename T> T* withoutError(T* reply, xcb_generic_error_t** error)
{
    std::free(*error);
    *error = nullptr;
    return reply;
}

} // namespace

X11Workspace::X11Workspace(X11Connection& connection, RunLoop& loop)
    : m_connection(connection), m_loop(loop), m_atoms(std::make_unique<Atoms>())
{
    if (!m_connection.isUsable())
        return;
    std::array<char*, 8> names{
        const_cast<char*>("_NET_ACTIVE_WINDOW"),
        const_cast<char*>("_NET_CLIENT_LIST"),
        const_cast<char*>("_NET_CLIENT_LIST_STACKING"),
        const_cast<char*>("_NET_WM_PID"),
        const_cast<char*>("_NET_WM_NAME"),
        const_cast<char*>("UTF8_STRING"),
        const_cast<char*>("_NET_WM_WINDOW_TYPE"),
        const_cast<char*>("_NET_WM_WINDOW_TYPE_DESKTOP"),
    };
    std::array<Atom, 8> atoms{};
    XInternAtoms(m_connection.display(), names.data(), static_cast<int>(names.size()), False, atoms.data());
    m_atoms->activeWindow = atoms[0];
    m_atoms->clientList = atoms[1];
    m_atoms->clientListStacking = atoms[2];
    m_atoms->wmPid = atoms[3];
    m_atoms->wmName = atoms[4];
    m_atoms->utf8String = atoms[5];
    m_atoms->wmWindowType = atoms[6];
    m_atoms->wmWindowTypeDesktop = atoms[7];
    m_atoms->compoundText = XInternAtom(m_connection.display(), "COMPOUND_TEXT", False);
    m_eventHandler = m_connection.addEventHandler([this](XEvent& event) { handleEvent(event); });
}

X11Workspace::~X11Workspace()
{
    *m_alive = false;
}

std::uint32_t X11Workspace::activeWindow() const
{
    if (!m_connection.isUsable())
        return 0;
    xcb_connection_t* c = XGetXCBConnection(m_connection.display());
    const auto p = takeProperty(c, requestProperty(c, static_cast<std::uint32_t>(m_connection.rootWindow()),
                                                   m_atoms->activeWindow, 4));
    const auto items = p.items(XCB_ATOM_WINDOW);
    return items.empty() ? 0 : items.front();
}

std::vector<X11Workspace::WindowIdentity>
X11Workspace::identities(const std::vector<std::uint32_t>& windows) const
{
    std::vector<WindowIdentity> out(windows.size());
    if (!m_connection.isUsable() || windows.empty())
        return out;
    xcb_connection_t* c = XGetXCBConnection(m_connection.display());

    // The windows whose identity is not kept; the rest answer from the copies.
    std::vector<std::size_t> unknown;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const auto kept = m_watchingRoot ? m_identities.find(windows[i]) : m_identities.end();
        if (kept != m_identities.end())
            out[i] = kept->second;
        else
            unknown.push_back(i);
    }
    if (unknown.empty())
        return out;

    struct Cookies {
        xcb_get_property_cookie_t wmClass, pid, netName, name, type;
    };
    std::vector<Cookies> cookies;
    cookies.reserve(unknown.size());
    for (const std::size_t i : unknown) {
        const auto w = windows[i];
        if (m_watchingRoot) {
            // Watched before it is read: a change after the reading comes as an event. A window
            // that has gone answers with an error, which is of no interest.
            const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_discard_reply(c,
                              xcb_change_window_attributes_checked(c, w, XCB_CW_EVENT_MASK, &mask).sequence);
        }
        cookies.push_back({requestProperty(c, w, XA_WM_CLASS, maxClassBytes),
                           requestProperty(c, w, m_atoms->wmPid, 4),
                           requestProperty(c, w, m_atoms->wmName, PropertyText::maxNameBytes),
                           requestProperty(c, w, XA_WM_NAME, PropertyText::maxNameBytes),
                           requestProperty(c, w, m_atoms->wmWindowType, 32 * 4)});
    }
    for (std::size_t k = 0; k < unknown.size(); ++k) {
        auto& id = out[unknown[k]];
        const auto wmClass = takeProperty(c, cookies[k].wmClass);
        const auto pid = takeProperty(c, cookies[k].pid);
        const auto netName = takeProperty(c, cookies[k].netName);
        const auto name = takeProperty(c, cookies[k].name);
        const auto type = takeProperty(c, cookies[k].type);
        // A window that has gone answers every request with BadWindow and reads as one without
        // any of these properties: either way it names no application.
        id.exists = wmClass.exists || pid.exists || netName.exists || name.exists || type.exists;

        if (wmClass.exists && wmClass.format == 8) {
            // "instance\0class\0"; either part may be missing or unterminated.
            const std::string_view all(wmClass.bytes);
            const auto split = all.find('\0');
            const auto instance = all.substr(0, split);
            std::string_view className;
            if (split != std::string_view::npos) {
                className = all.substr(split + 1);
                className = className.substr(0, className.find('\0'));
            }
            id.bundleIdentifier = AppAlias::applicationIdentifier(instance, className);
        }
        if (const auto items = pid.items(XCB_ATOM_CARDINAL);
            !items.empty() && items.front() > 0 && items.front() <= 0x7FFFFFFF)
            id.processIdentifier = static_cast<std::int64_t>(items.front());
        id.name = nameText(netName, m_atoms->utf8String, m_atoms->compoundText);
        if (!id.name)
            id.name = nameText(name, m_atoms->utf8String, m_atoms->compoundText);
        for (auto t : type.items(XCB_ATOM_ATOM)) {
            if (t == m_atoms->wmWindowTypeDesktop)
                id.isDesktop = true;
        }
        // A window that was gone is not kept: its identifier says nothing about a later one.
        if (m_watchingRoot && id.exists)
            m_identities[windows[unknown[k]]] = id;
    }
    // Events that arrived during the wait sit in the queue where the socket watch cannot see
    // them.
    m_connection.dispatchPending();
    return out;
}

std::optional<RunningApplication> X11Workspace::applicationFor(const WindowIdentity& identity) const
{
    if (!identity.exists || identity.isDesktop)
        return std::nullopt;
    if (identity.processIdentifier == 0 && !identity.bundleIdentifier)
        return std::nullopt;
    RunningApplication app;
    app.processIdentifier = identity.processIdentifier;
    app.bundleIdentifier = identity.bundleIdentifier;
    app.localizedName = identity.name;
    app.isActive = true;
    return app;
}

std::vector<RunningApplication> X11Workspace::runningApplications() const
{
    std::vector<RunningApplication> apps;
    if (!m_connection.isUsable())
        return apps;
    const auto [active, windows] = rootLists();
    const auto ids = identities(windows);

    for (std::size_t i = 0; i < windows.size(); ++i) {
        const auto& id = ids[i];
        if (!id.exists || (id.processIdentifier == 0 && !id.bundleIdentifier))
            continue;
        const bool focused = windows[i] == active && !id.isDesktop;
        auto same = std::ranges::find_if(apps, [&](const RunningApplication& a) {
            return a.processIdentifier == id.processIdentifier && a.bundleIdentifier == id.bundleIdentifier;
        });
        if (same == apps.end()) {
            apps.push_back({id.processIdentifier, id.bundleIdentifier, id.name, focused});
            continue;
        }
        // The application is named by its focused window when it has one.
        if (focused) {
            same->isActive = true;
            same->localizedName = id.name;
        } else if (!same->localizedName && !same->isActive) {
            same->localizedName = id.name;
        }
    }
    return apps;
}

std::pair<std::uint32_t, std::vector<std::uint32_t>> X11Workspace::rootLists() const
{
    if (m_watchingRoot) {
        // Changes that have already arrived drop the copies before they are used.
        m_connection.dispatchPending();
        if (m_cachedActive && m_cachedClients)
            return {*m_cachedActive, *m_cachedClients};
    }
    xcb_connection_t* c = XGetXCBConnection(m_connection.display());
    const auto root = static_cast<std::uint32_t>(m_connection.rootWindow());
    auto activeCookie = requestProperty(c, root, m_atoms->activeWindow, 4);
    auto listCookie = requestProperty(c, root, m_atoms->clientList, maxWindows * 4);
    const auto activeItems = takeProperty(c, activeCookie).items(XCB_ATOM_WINDOW);
    const std::uint32_t active = activeItems.empty() ? 0 : activeItems.front();
    auto windows = takeProperty(c, listCookie).items(XCB_ATOM_WINDOW);
    // Stored before any event is dispatched: a change the server made after these reads comes
    // as a PropertyNotify behind the replies and drops the copies again.
    if (m_watchingRoot) {
        m_cachedActive = active;
        m_cachedClients = windows;
        forgetWindowsOutside(windows);
    }
    return {active, std::move(windows)};
}

void X11Workspace::forgetWindowsOutside(const std::vector<std::uint32_t>& windows) const
{
    // The active window may be one the list does not hold (a window manager's own).
    std::erase_if(m_identities, [&](const auto& entry) {
        return entry.first != m_lastActive && std::ranges::find(windows, entry.first) == windows.end();
    });
}

std::optional<RunningApplication> X11Workspace::frontmostApplication() const
{
    const auto window = activeWindow();
    if (window == 0)
        return std::nullopt;
    return applicationFor(identities({window}).front());
}

Subscription
X11Workspace::onApplicationActivated(std::function<void(const std::optional<RunningApplication>&)> observer)
{
    watchRoot();
    return m_activations.connect(std::move(observer));
}

void X11Workspace::watchRoot()
{
    if (m_watchingRoot || !m_connection.isUsable())
        return;
    Display* display = m_connection.display();
    // Other parts of the process may listen on the root window too: add to their mask instead
    // of replacing it.
    XWindowAttributes attributes{};
    long mask = 0;
    if (XGetWindowAttributes(display, m_connection.rootWindow(), &attributes))
        mask = attributes.your_event_mask;
    XSelectInput(display, m_connection.rootWindow(), mask | PropertyChangeMask);
    m_watchingRoot = true;
    m_lastActive = activeWindow();
}

void X11Workspace::handleEvent(XEvent& event)
{
    if (event.type != PropertyNotify)
        return;
    if (event.xproperty.window != m_connection.rootWindow()) {
        const Atom atom = event.xproperty.atom;
        const bool names = atom == m_atoms->wmName || atom == XA_WM_NAME;
        const bool application =
            atom == XA_WM_CLASS || atom == m_atoms->wmPid || atom == m_atoms->wmWindowType;
        const auto window = static_cast<std::uint32_t>(event.xproperty.window);
        if ((!names && !application) || m_identities.erase(window) == 0)
            return;
        if (application && window == m_lastActive) {
            std::weak_ptr<bool> alive = m_alive;
            m_loop.post([this, alive] {
                if (auto a = alive.lock(); a && *a)
                    checkActivation(true);
            });
        }
        return;
    }
    if (event.xproperty.atom == m_atoms->clientList) {
        m_cachedClients.reset();
        return;
    }
    if (event.xproperty.atom != m_atoms->activeWindow)
        return;
    m_cachedActive.reset();
    // Read on the run loop, not here: handlers may run inside another call's round trip.
    std::weak_ptr<bool> alive = m_alive;
    m_loop.post([this, alive] {
        if (auto a = alive.lock(); a && *a)
            checkActivation();
    });
}

void X11Workspace::checkActivation(bool identityChanged)
{
    const auto window = activeWindow();
    // Window managers rewrite the property with the same value; only a change is an activation.
    if (window == m_lastActive && !identityChanged)
        return;
    m_lastActive = window;
    if (m_activations.empty())
        return;
    std::optional<RunningApplication> app;
    if (window != 0)
        app = applicationFor(identities({window}).front());
    m_activations.notify(app);
}

std::optional<std::vector<WindowInfo>> X11Workspace::onScreenWindows() const
{
    if (!m_connection.isUsable())
        return std::nullopt;
    xcb_connection_t* c = XGetXCBConnection(m_connection.display());
    const auto root = static_cast<std::uint32_t>(m_connection.rootWindow());
    const auto stacking =
        takeProperty(c, requestProperty(c, root, m_atoms->clientListStacking, maxWindows * 4));
    if (!stacking.exists || stacking.format != 32 || stacking.type != XCB_ATOM_WINDOW)
        return std::nullopt;
    auto windows = stacking.items(XCB_ATOM_WINDOW);
    // The stacking list runs bottom to top.
    std::ranges::reverse(windows);

    struct Cookies {
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_geometry_cookie_t geometry;
        xcb_translate_coordinates_cookie_t position;
        xcb_get_property_cookie_t pid, type;
    };
    std::vector<Cookies> cookies;
    cookies.reserve(windows.size());
    for (auto w : windows) {
        cookies.push_back({xcb_get_window_attributes(c, w), xcb_get_geometry(c, w),
                           xcb_translate_coordinates(c, w, root, 0, 0),
                           requestProperty(c, w, m_atoms->wmPid, 4),
                           requestProperty(c, w, m_atoms->wmWindowType, 32 * 4)});
    }
    std::vector<WindowInfo> out;
    for (auto& k : cookies) {
        xcb_generic_error_t* error = nullptr;
        auto* attributes = withoutError(xcb_get_window_attributes_reply(c, k.attributes, &error), &error);
        auto* geometry = withoutError(xcb_get_geometry_reply(c, k.geometry, &error), &error);
        auto* position = withoutError(xcb_translate_coordinates_reply(c, k.position, &error), &error);
        const auto pid = takeProperty(c, k.pid).items(XCB_ATOM_CARDINAL);
        const auto types = takeProperty(c, k.type).items(XCB_ATOM_ATOM);
        const bool desktop =
            std::ranges::find(types, static_cast<std::uint32_t>(m_atoms->wmWindowTypeDesktop)) != types.end();
        if (attributes && geometry && position && attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
            !desktop) {
            WindowInfo info;
            info.bounds = Rect{static_cast<double>(position->dst_x), static_cast<double>(position->dst_y),
                               static_cast<double>(geometry->width), static_cast<double>(geometry->height)};
            if (!pid.empty() && pid.front() <= 0x7FFFFFFF)
                info.processIdentifier = static_cast<std::int64_t>(pid.front());
            out.push_back(info);
        }
        std::free(attributes);
        std::free(geometry);
        std::free(position);
    }
    m_connection.dispatchPending();
    return out;
}

std::optional<Rect> X11Workspace::mainScreenFrame() const
{
    if (!m_connection.isUsable())
        return std::nullopt;
    Display* display = m_connection.display();
    const auto& randr = m_connection.randr();
    if (randr.present && (randr.majorVersion > 1 || randr.minorVersion >= 5)) {
        int count = 0;
        XRRMonitorInfo* monitors = XRRGetMonitors(display, m_connection.rootWindow(), True, &count);
        std::optional<Rect> frame;
        if (monitors) {
            const XRRMonitorInfo* chosen = nullptr;
            for (int i = 0; i < count; ++i) {
                if (monitors[i].primary) {
                    chosen = &monitors[i];
                    break;
                }
            }
            if (!chosen && count > 0)
                chosen = &monitors[0];
            if (chosen && chosen->width > 0 && chosen->height > 0)
                frame = Rect{static_cast<double>(chosen->x), static_cast<double>(chosen->y),
                             static_cast<double>(chosen->width), static_cast<double>(chosen->height)};
            XRRFreeMonitors(monitors);
        }
        m_connection.dispatchPending();
        // With RandR every screen is a monitor: none means every output is off.
        return frame;
    }
    const int screen = m_connection.screen();
    return Rect{0, 0, static_cast<double>(DisplayWidth(display, screen)),
                static_cast<double>(DisplayHeight(display, screen))};
}

Subscription X11Workspace::onOwnWindowFullScreenChanged(std::function<void(bool)>)
{
    // Never reports (see the class comment); the token still behaves like any other.
    return Subscription([] {});
}

bool X11Workspace::openUrl(const std::string& url)
{
    return UrlOpener::openUrl(url);
}

} // namespace quilo

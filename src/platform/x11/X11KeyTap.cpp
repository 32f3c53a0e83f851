// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/x11/X11KeyTap.h"

#include <X11/XF86keysym.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

namespace quilo {

X11KeyTap::X11KeyTap(X11Connection& connection, RunLoop& loop) : m_connection(connection), m_loop(loop)
{
    m_eventHandler = m_connection.addEventHandler([this](XEvent& event) { handleEvent(event); });
}

X11KeyTap::~X11KeyTap()
{
    *m_alive = false;
    if (m_selected)
        selectRawKeys(false);
}

int X11KeyTap::keyCodeFor(unsigned long keySym, unsigned int x11KeyCode)
{
    switch (keySym) {
    case XF86XK_MonBrightnessUp:
        return keyCode::brightnessUp;
    case XF86XK_MonBrightnessDown:
        return keyCode::brightnessDown;
    case XK_space:
        return keyCode::space;
    default:
        return otherKeyBase + static_cast<int>(x11KeyCode & 0xFF);
    }
}

std::optional<Subscription> X11KeyTap::createKeyDownTap(std::function<void(const KeyEvent&)> handler)
{
    if (!m_connection.isUsable() || !m_connection.xinput().present)
        return std::nullopt;
    if (!m_selected && !selectRawKeys(true))
        return std::nullopt;
    watchKeyboardMapping();
    if (!m_mappingLoaded)
        reloadKeyboardMapping();

    auto inner = std::make_shared<Subscription>(m_taps.connect(std::move(handler)));
    std::weak_ptr<bool> alive = m_alive;
    return Subscription([this, alive, inner] {
        inner->cancel();
        // The last tap gone: stop the server sending raw keys nobody reads.
        const auto a = alive.lock();
        if (a && *a && m_taps.empty() && m_selected)
            selectRawKeys(false);
    });
}

bool X11KeyTap::selectRawKeys(bool on)
{
    if (!m_connection.isUsable()) {
        m_selected = false;
        return false;
    }
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    if (on)
        XISetMask(bits, XI_RawKeyPress);
    XIEventMask mask{};
    // Master devices only: each key press is then reported once, whichever keyboard (or the
    // XTEST device) it came from.
    mask.deviceid = XIAllMasterDevices;
    mask.mask_len = sizeof bits;
    mask.mask = bits;

    X11Connection::ErrorTrap trap(m_connection);
    XISelectEvents(m_connection.display(), m_connection.rootWindow(), &mask, 1);
    const bool ok = !trap.failed();
    m_selected = on && ok;
    return ok;
}

void X11KeyTap::watchKeyboardMapping()
{
    if (m_xkbEventBase >= 0 || !m_connection.isUsable())
        return;
    // With XKB (every server today) a mapping change is announced by XKB events; the core
    // MappingNotify is only sent to clients that never initialised XKB, which Xlib always does.
    // A keyboard switch (another keyboard, or the XTEST device, taking over) comes as a new
    // keyboard notification. Kept for the connection's lifetime: Xlib itself relies on
    // these selections for its own keymap cache, so they are never cleared.
    int opcode = 0;
    int eventBase = 0;
    int errorBase = 0;
    int major = XkbMajorVersion;
    int minor = XkbMinorVersion;
    if (!XkbQueryExtension(m_connection.display(), &opcode, &eventBase, &errorBase, &major, &minor))
        return;
    constexpr unsigned long mask = XkbNewKeyboardNotifyMask | XkbMapNotifyMask;
    if (XkbSelectEvents(m_connection.display(), XkbUseCoreKbd, mask, mask))
        m_xkbEventBase = eventBase;
}

void X11KeyTap::reloadKeyboardMapping()
{
    m_codes.fill(0);
    for (unsigned int k = 0; k < m_codes.size(); ++k)
        m_codes[k] = keyCodeFor(NoSymbol, k);
    m_mappingLoaded = true;
    if (!m_connection.isUsable())
        return;

    Display* display = m_connection.display();
    int minKeyCode = 0;
    int maxKeyCode = 0;
    XDisplayKeycodes(display, &minKeyCode, &maxKeyCode);
    if (minKeyCode < 8 || maxKeyCode > 255 || minKeyCode > maxKeyCode)
        return;
    int perKeyCode = 0;
    KeySym* symbols = XGetKeyboardMapping(display, static_cast<KeyCode>(minKeyCode),
                                          maxKeyCode - minKeyCode + 1, &perKeyCode);
    if (!symbols)
        return;
    for (int k = minKeyCode; k <= maxKeyCode && perKeyCode > 0; ++k) {
        // The first symbol the key has: raw events carry no modifier state, and the brightness
        // keys and space have one symbol in every layout.
        KeySym first = NoSymbol;
        for (int i = 0; i < perKeyCode && first == NoSymbol; ++i)
            first = symbols[(k - minKeyCode) * perKeyCode + i];
        m_codes[static_cast<std::size_t>(k)] = keyCodeFor(first, static_cast<unsigned int>(k));
    }
    XFree(symbols);
}

void X11KeyTap::handleEvent(XEvent& event)
{
    // Only record and post here: handlers may run inside another backend call's round trip.
    std::weak_ptr<bool> alive = m_alive;
    bool mappingChanged = false;
    if (event.type == MappingNotify && event.xmapping.request == MappingKeyboard) {
        XRefreshKeyboardMapping(&event.xmapping);
        mappingChanged = true;
    } else if (m_xkbEventBase >= 0 && event.type == m_xkbEventBase) {
        auto& xkb = reinterpret_cast<XkbEvent&>(event);
        if (xkb.any.xkb_type == XkbMapNotify) {
            XkbRefreshKeyboardMapping(&xkb.map);
            mappingChanged = true;
        } else if (xkb.any.xkb_type == XkbNewKeyboardNotify) {
            mappingChanged = true;
        }
    }
    if (mappingChanged) {
        // Posted like the keys, so that keys pressed before the change still translate with
        // the old mapping and keys after it with the new one.
        m_loop.post([this, alive] {
            if (auto a = alive.lock(); a && *a)
                m_mappingLoaded = false;
        });
        return;
    }
    if (!m_selected || event.type != GenericEvent ||
        event.xcookie.extension != m_connection.xinput().majorOpcode ||
        event.xcookie.evtype != XI_RawKeyPress || !event.xcookie.data)
        return;
    const auto* raw = static_cast<const XIRawEvent*>(event.xcookie.data);
    const auto x11KeyCode = static_cast<unsigned int>(raw->detail) & 0xFF;
    m_loop.post([this, alive, x11KeyCode] {
        if (auto a = alive.lock(); a && *a)
            deliver(x11KeyCode);
    });
}

void X11KeyTap::deliver(unsigned int x11KeyCode)
{
    if (m_taps.empty())
        return;
    if (!m_mappingLoaded)
        reloadKeyboardMapping();
    m_taps.notify(KeyEvent{m_codes[x11KeyCode]});
}

} // namespace quilo

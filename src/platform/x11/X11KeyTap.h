// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Platform.h"
#include "platform/x11/X11Connection.h"

#include <array>
#include <memory>

namespace quilo {

// Every key-down of the X session, from XInput2 raw key events selected on the root window.
// Raw events are copies the server hands to anyone listening on the root window; the key itself
// still goes its normal way to the focused window. Nothing is grabbed, so the tap can never
// swallow a key or steal focus, whatever the handler does.
//
// X key codes are translated through the server's keyboard mapping: the key whose first symbol
// is XF86MonBrightnessUp reports `keyCode::brightnessUp`, XF86MonBrightnessDown
// `keyCode::brightnessDown`, space `keyCode::space`; every other key reports
// `otherKeyBase` + its X key code, which is none of those. The mapping is read when the first
// tap is made and again after every keyboard mapping change (a layout switch, xmodmap).
//
// Held keys: the X server makes its key repeats after the stage that copies raw events, so a
// held key is reported once, for the press; raw listeners never see the repeats.
class X11KeyTap : public KeyTap {
public:
    // Codes of keys the services have no name for: this base plus the X key code (8..255).
    static constexpr int otherKeyBase = 0x10000;

    X11KeyTap(X11Connection& connection, RunLoop& loop);
    ~X11KeyTap() override;
    X11KeyTap(const X11KeyTap&) = delete;
    X11KeyTap& operator=(const X11KeyTap&) = delete;

    // KeyTap. None when the server has no XInput 2 or refuses the selection.
    [[nodiscard]] std::optional<Subscription>
    createKeyDownTap(std::function<void(const KeyEvent&)> handler) override;

    // The code reported for an X key whose first symbol is `keySym`.
    static int keyCodeFor(unsigned long keySym, unsigned int x11KeyCode);

private:
    void handleEvent(_XEvent& event);
    bool selectRawKeys(bool on);
    void watchKeyboardMapping();
    void reloadKeyboardMapping();
    void deliver(unsigned int x11KeyCode);

    X11Connection& m_connection;
    RunLoop& m_loop;
    Subscription m_eventHandler;
    Signal<const KeyEvent&> m_taps;
    bool m_selected = false;
    // The code of each X key code; valid when `m_mappingLoaded`.
    std::array<int, 256> m_codes{};
    bool m_mappingLoaded = false;
    // The XKB extension's event code once its mapping notifications are selected, else -1.
    int m_xkbEventBase = -1;
    // Guards work posted to the run loop against a tap destroyed before it runs.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace quilo

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Platform.h"

#include <QObject>

#include <memory>
#include <vector>

namespace quilo {

class UiHost;

// Key codes of the platform interface from Qt keys: Space 49, the brightness keys 145 (up)
// and 144 (down). Every other key maps to its Qt key offset by 0x10000000, which none of the
// named codes can equal (the digit 1, Qt key 0x31, would otherwise read as Space).
int keyCodeFromQtKey(int qtKey);

// The screens (QScreen, primary first), the break overlays over them, and the local key-down
// monitors: an application-wide event filter that sees key presses before the focused window,
// installed only while a monitor exists.
class QtScreens : public QObject, public Screens {
    Q_OBJECT

public:
    explicit QtScreens(UiHost& host);
    ~QtScreens() override;

    std::vector<Screen> screens() const override;
    std::unique_ptr<OverlayWindow> createOverlayWindow(const Rect& frame, int level, OverlayContent content) override;
    [[nodiscard]] Subscription addLocalKeyDownMonitor(std::function<bool(const KeyEvent&)> handler) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Monitor {
        std::function<bool(const KeyEvent&)> handler;
        bool alive = true;
    };
    using Monitors = std::vector<std::shared_ptr<Monitor>>;

    void updateFilter();

    UiHost& m_host;
    std::shared_ptr<Monitors> m_monitors = std::make_shared<Monitors>();
    bool m_filterInstalled = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace quilo

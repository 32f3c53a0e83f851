// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Platform.h"
#include "ui/PopoverModel.h"
#include "ui/PopoverPlacement.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class QQuickView;

namespace quilo {

class QuickViews;

// The popover as a frameless window of the given width under the tray icon (at the pointer
// when the tray gives no geometry), as high as its content, inside the screen's work area.
// Each show builds the view anew from PopoverContentView.qml with a fresh PopoverModel;
// closing destroys it, so nothing of one opening survives into the next and a closed popover
// costs no view memory. It closes itself when it loses the keyboard focus (the user clicked
// elsewhere) and on Escape, and stays out of the taskbar.
//
// The window is a managed, frameless, always-on-top tool window rather than an X11 popup:
// popups are override-redirect and get no keyboard focus from the window manager, and the
// focus is what tells us that the user went elsewhere.
//
// Without a tray (`asWindow` says so at each show) there is no icon to open it from again, so
// it is an ordinary window instead: titled "Quilo", framed, centred on the screen, closed by
// its close button or Escape, and left open when another window takes the focus.
class QtPopover : public QObject, public Popover {
    Q_OBJECT

public:
    using Hooks = PopoverHooks;

    QtPopover(QuickViews& host, double width, double height, Hooks hooks);
    ~QtPopover() override;

    bool isShown() const override;
    void show() override;
    void close() override;

    // The window while shown (tests and the end-to-end checks look at it).
    QQuickView* view() const { return m_view.get(); }
    bool isWindowed() const { return m_windowed; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    void onActiveChanged();
    void destroyView();

    QuickViews& m_host;
    double m_width;
    double m_height;
    Hooks m_hooks;
    std::unique_ptr<QQuickView> m_view;
    // Keeps the break status line to the second while the view is up.
    Subscription m_breakStatusShown;
    std::optional<Rect> m_anchor;
    Point m_pointer{};
    bool m_shown = false;
    bool m_wasActive = false;
    bool m_windowed = false;
};

} // namespace quilo

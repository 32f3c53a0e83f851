// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Platform.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

class QQuickView;

namespace quilo {

class QuickViews;

// An ordinary application window (the onboarding, the preferences) showing one view of the
// module. Its close button hides it; destroying the object destroys the window.
class QtAppWindow : public QObject, public Window {
    Q_OBJECT

public:
    // `owned` objects (the view's models) live as long as the window. A window whose view
    // cannot be loaded stays empty and shows nothing. `onClosed` runs one event-loop turn after
    // the user closes the window (its close button, the window manager's close), never for
    // `close()`.
    QtAppWindow(QuickViews& host, const WindowOptions& options, const QString& viewPath,
                const QVariantMap& initialProperties, std::vector<QObject*> owned = {},
                std::function<void()> onClosed = {});
    ~QtAppWindow() override;

    void show() override;
    void close() override;

    bool isVisible() const;
    QQuickView* view() const { return m_view.get(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WindowOptions m_options;
    std::function<void()> m_onClosed;
    std::unique_ptr<QQuickView> m_view;
};

} // namespace quilo

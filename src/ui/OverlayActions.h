// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace quilo {

// The break overlay's two buttons, calling the actions the overlay controller handed over
// with the window's content.
class OverlayActions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the overlay window from its content")

public:
    OverlayActions(std::function<void()> onSkip, std::function<void()> onSnooze, QObject* parent = nullptr);

    Q_INVOKABLE void skip();
    Q_INVOKABLE void snooze();

private:
    std::function<void()> m_onSkip;
    std::function<void()> m_onSnooze;
};

} // namespace quilo

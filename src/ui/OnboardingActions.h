// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace quilo {

// The onboarding's completion: runs the action given with the window, one event-loop turn
// after the click, because the action closes and destroys the window that was clicked.
class OnboardingActions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the onboarding window")

public:
    explicit OnboardingActions(std::function<void()> onComplete, QObject* parent = nullptr);

    Q_INVOKABLE void finish();

private:
    std::function<void()> m_onComplete;
};

} // namespace quilo

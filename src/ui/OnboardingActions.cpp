// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/OnboardingActions.h"

#include <QTimer>

namespace quilo {

OnboardingActions::OnboardingActions(std::function<void()> onComplete, QObject* parent)
    : QObject(parent), m_onComplete(std::move(onComplete))
{
}

void OnboardingActions::finish()
{
    QTimer::singleShot(0, this, [this] {
        if (m_onComplete)
            m_onComplete();
    });
}

} // namespace quilo

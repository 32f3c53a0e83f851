// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/OverlayActions.h"

#include <QTimer>

namespace quilo {

OverlayActions::OverlayActions(std::function<void()> onSkip, std::function<void()> onSnooze, QObject* parent)
    : QObject(parent), m_onSkip(std::move(onSkip)), m_onSnooze(std::move(onSnooze))
{
}

// Both end the break, and the controller then destroys the window whose button was clicked:
// run them after the click's delivery has returned, never inside it. The actions die with
// this object, so a click queued behind the window's end does nothing.
void OverlayActions::skip()
{
    QTimer::singleShot(0, this, [this] {
        if (m_onSkip)
            m_onSkip();
    });
}

void OverlayActions::snooze()
{
    QTimer::singleShot(0, this, [this] {
        if (m_onSnooze)
            m_onSnooze();
    });
}

} // namespace quilo

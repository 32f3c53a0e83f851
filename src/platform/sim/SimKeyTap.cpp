// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sim/SimKeyTap.h"

namespace quilo {

void SimKeyTap::pressKey(int keyCode)
{
    const KeyEvent event{keyCode};
    m_taps.post(event);
    // Posted after the taps' delivery, so it lands in the same turn right behind it: the tap
    // sees the event first, then the event goes on unchanged whatever the tap did.
    std::weak_ptr<bool> alive = m_alive;
    m_loop.post([this, alive, event] {
        if (alive.lock())
            m_passedOn.push_back(event);
    });
}

std::optional<Subscription> SimKeyTap::createKeyDownTap(std::function<void(const KeyEvent&)> handler)
{
    ++m_creationAttempts;
    if (m_creationFails)
        return std::nullopt;
    return m_taps.subscribe(std::move(handler));
}

} // namespace quilo

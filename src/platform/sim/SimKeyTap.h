// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Platform.h"
#include "platform/sim/SimObservers.h"

#include <vector>

namespace quilo {

// A session-wide key tap. Pressed keys reach the taps one run-loop turn later and then, always,
// the rest of the system (recorded in `passedOn`).
class SimKeyTap : public KeyTap {
public:
    explicit SimKeyTap(RunLoop& loop) : m_loop(loop), m_taps(loop) {}

    // Scripting.
    void setCreationFails(bool fails) { m_creationFails = fails; }
    void pressKey(int keyCode);

    // Records.
    int creationAttempts() const { return m_creationAttempts; }
    bool isTapInstalled() const { return !m_taps.empty(); }
    // Every key-down that went on to the system and the focused application, after the taps.
    const std::vector<KeyEvent>& passedOn() const { return m_passedOn; }

    // KeyTap
    [[nodiscard]] std::optional<Subscription>
    createKeyDownTap(std::function<void(const KeyEvent&)> handler) override;

private:
    RunLoop& m_loop;
    SimObservers<const KeyEvent&> m_taps;
    bool m_creationFails = false;
    int m_creationAttempts = 0;
    std::vector<KeyEvent> m_passedOn;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace quilo

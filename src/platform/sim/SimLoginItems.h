// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Platform.h"

#include <optional>

namespace quilo {

// The login-item record as a status and two scripted errors.
class SimLoginItems : public LoginItems {
public:
    // Scripting.
    // The record changes outside this process (the user removed it in the system settings).
    void setStatus(LoginItemStatus status) { m_status = status; }
    // When set, register (or unregister) fails with this error and changes nothing.
    void setRegisterError(std::optional<PlatformError> error) { m_registerError = std::move(error); }
    void setUnregisterError(std::optional<PlatformError> error) { m_unregisterError = std::move(error); }

    // Records.
    int registerCalls() const { return m_registerCalls; }
    int unregisterCalls() const { return m_unregisterCalls; }
    int statusReads() const { return m_statusReads; }

    // LoginItems
    LoginItemStatus status() const override
    {
        ++m_statusReads;
        return m_status;
    }
    std::optional<PlatformError> registerLoginItem() override;
    std::optional<PlatformError> unregisterLoginItem() override;

private:
    LoginItemStatus m_status = LoginItemStatus::notRegistered;
    std::optional<PlatformError> m_registerError;
    std::optional<PlatformError> m_unregisterError;
    int m_registerCalls = 0;
    int m_unregisterCalls = 0;
    mutable int m_statusReads = 0;
};

} // namespace quilo

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Platform.h"

#include <cstdio>
#include <string>
#include <utility>

namespace quilo {

// The key tap of a display server that gives clients no global key events (Wayland): it cannot
// be made. The caller then prints its own line; this one first says why, and what to do.
class NoKeyTap final : public KeyTap {
public:
    explicit NoKeyTap(std::string reason) : m_reason(std::move(reason)) {}

    std::optional<Subscription> createKeyDownTap(std::function<void(const KeyEvent&)>) override
    {
        std::fprintf(stderr, "%s\n", m_reason.c_str());
        return std::nullopt;
    }

private:
    std::string m_reason;
};

} // namespace quilo

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Platform.h"

namespace quilo {

// The colour filter of a display server that offers clients none (no colour-matrix protocol):
// unavailable, so grayscale is off and says so; every setter does nothing.
class NoColorFilter final : public ColorFilter {
public:
    bool isAvailable() const override { return false; }
    bool isEnabled() const override { return false; }
    ColorFilterType filterType() const override { return ColorFilterType::grayscale; }
    void setFilterType(ColorFilterType) override {}
    void setEnabled(bool) override {}
};

} // namespace quilo

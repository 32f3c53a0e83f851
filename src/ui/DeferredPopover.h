// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Platform.h"
#include "ui/PopoverHooks.h"

#include <memory>

namespace quilo {

class UiHost;

// The popover the application makes at launch, standing in for the real one until it is
// first shown: only then are the views (and Qt Quick with them) loaded.
class DeferredPopover : public Popover {
public:
    DeferredPopover(UiHost& host, double width, double height, PopoverHooks hooks);
    ~DeferredPopover() override;

    bool isShown() const override;
    void show() override;
    void close() override;

    // The real popover once shown (tests look at it).
    Popover* shown() const { return m_popover.get(); }

private:
    UiHost& m_host;
    double m_width;
    double m_height;
    PopoverHooks m_hooks;
    std::unique_ptr<Popover> m_popover;
};

} // namespace quilo

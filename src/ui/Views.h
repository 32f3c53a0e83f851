// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Platform.h"
#include "platform/linux/UpdatePrompt.h"
#include "ui/PopoverHooks.h"

#include <memory>

namespace quilo {

class UiHost;

// The windows drawn with Qt Quick: the popover, the onboarding and preferences windows, the
// break overlays and the update window. They live in a module of their own (quilo-views),
// loaded when the first of them opens, so that a tray process that has shown nothing never
// maps Qt Quick and QML. Everything here runs on the main thread.
class Views {
public:
    virtual ~Views() = default;

    virtual std::unique_ptr<Popover> createPopover(double width, double height, PopoverHooks hooks) = 0;
    virtual std::unique_ptr<Window> createOnboardingWindow(const WindowOptions& options,
                                                           std::function<void()> onComplete,
                                                           std::function<void()> onClosed) = 0;
    // Whether an onboarding window made here is on screen.
    virtual bool onboardingOpen() const = 0;
    // Brings an open preferences window to the front; otherwise opens a new one, on General,
    // floating when `floating` (beside the floating onboarding).
    virtual void showPreferences(bool floating) = 0;
    virtual std::unique_ptr<OverlayWindow> createOverlayWindow(const Rect& frame, int level,
                                                               OverlayContent content) = 0;
    virtual std::unique_ptr<UpdatePrompt> createUpdatePrompt() = 0;
};

} // namespace quilo

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/RunLoop.h"
#include "platform/Platform.h"

#include <functional>

namespace quilo {

class GammaController;

// Eye Relief: the system colour filter makes the picture grey; the gamma saturation only fades
// into and out of grey, because switching the filter is abrupt. Where the system has no
// colour filter the mode is unavailable and every request is ignored: per-channel gamma
// tables alone cannot hold a grey picture.
class GrayscaleService {
public:
    // Reads the filter's availability and, when available, whether grayscale is on now.
    GrayscaleService(GammaController& gammaController, ColorFilter& colorFilter, RunLoop& runLoop);
    GrayscaleService(const GrayscaleService&) = delete;
    GrayscaleService& operator=(const GrayscaleService&) = delete;

    // Over GammaController::shared(), Platform::current().colorFilter and RunLoop::main(); made
    // on first use, never destroyed.
    static GrayscaleService& shared();

    bool isEnabled() const { return m_isEnabled; }
    bool isAvailable() const { return m_isAvailable; }

    // Switches the filter on at once, without a fade (start-up with grayscale already on).
    void enable();
    // The reactions to `grayscaleEnabled`: fade to grey and then hand over to the filter, or
    // switch the filter off and fade back to colour.
    void turnOn();
    void turnOff();
    // Fades the gamma saturation from `from` to `to` in 15 steps of 0.02 s, replacing a running
    // fade (whose completion is dropped). `completion` runs after the last step.
    void animateSaturation(float from, float to, std::function<void()> completion = {});
    // Switches the filter on and returns the gamma saturation to 1: the filter now provides
    // the grey. The completion of the fade into grey.
    void applyFilter();

    static constexpr double animationDuration = 0.3;
    static constexpr int animationSteps = 15;

private:
    void switchFilterOn();

    GammaController& m_gammaController;
    ColorFilter& m_colorFilter;
    RunLoop& m_runLoop;
    bool m_isEnabled = false;
    bool m_isAvailable = false;
    Timer m_animationTimer;
};

} // namespace quilo

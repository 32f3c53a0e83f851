// SPDX-License-Identifier: GPL-3.0-or-later
#include "colour/GrayscaleService.h"

#include "colour/GammaController.h"

#include <memory>

namespace quilo {

GrayscaleService::GrayscaleService(GammaController& gammaController, ColorFilter& colorFilter,
                                   RunLoop& runLoop)
    : m_gammaController(gammaController), m_colorFilter(colorFilter), m_runLoop(runLoop)
{
    m_isAvailable = m_colorFilter.isAvailable();
    if (!m_isAvailable)
        return;
    m_isEnabled = m_colorFilter.isEnabled() && m_colorFilter.filterType() == ColorFilterType::grayscale;
}

GrayscaleService& GrayscaleService::shared()
{
    static GrayscaleService* instance =
        new GrayscaleService(GammaController::shared(), Platform::current().colorFilter, RunLoop::main());
    return *instance;
}

void GrayscaleService::switchFilterOn()
{
    m_colorFilter.setFilterType(ColorFilterType::grayscale);
    m_colorFilter.setEnabled(true);
}

void GrayscaleService::enable()
{
    if (!m_isAvailable)
        return;
    switchFilterOn();
    m_isEnabled = true;
}

void GrayscaleService::turnOn()
{
    if (!m_isAvailable)
        return;
    m_isEnabled = true;
    animateSaturation(1.0f, 0.0f, [this] { applyFilter(); });
}

void GrayscaleService::turnOff()
{
    if (!m_isAvailable)
        return;
    m_isEnabled = false;
    m_colorFilter.setEnabled(false);
    animateSaturation(0.0f, 1.0f);
}

void GrayscaleService::applyFilter()
{
    switchFilterOn();
    m_gammaController.setSaturation(1.0f);
}

void GrayscaleService::animateSaturation(float from, float to, std::function<void()> completion)
{
    m_animationTimer.invalidate();
    m_gammaController.setSaturation(from);

    // The timer is a member: dropping the service drops the timer, so the closure never sees
    // a dead service.
    auto step = std::make_shared<int>(0);
    m_animationTimer = m_runLoop.schedule(
        animationDuration / animationSteps, true, [this, from, to, step, completion = std::move(completion)] {
            *step += 1;
            m_gammaController.setSaturation((to - from) * (static_cast<float>(*step) / animationSteps) +
                                            from);
            if (*step >= animationSteps) {
                // Keep the completion alive past the invalidation, which destroys this closure.
                const auto done = completion;
                m_animationTimer.invalidate();
                if (done)
                    done();
            }
        });
}

} // namespace quilo

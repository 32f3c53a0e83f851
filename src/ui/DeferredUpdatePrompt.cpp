// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/DeferredUpdatePrompt.h"

#include "ui/UiHost.h"
#include "ui/Views.h"

namespace quilo {

DeferredUpdatePrompt::DeferredUpdatePrompt(UiHost& host) : m_host(host) {}

DeferredUpdatePrompt::~DeferredUpdatePrompt() = default;

void DeferredUpdatePrompt::present(const UpdatePromptState& state)
{
    if (!m_prompt) {
        Views* views = m_host.views();
        if (!views)
            return;
        m_prompt = views->createUpdatePrompt();
        m_prompt->setDownloadAction(m_download);
    }
    m_prompt->present(state);
}

void DeferredUpdatePrompt::refresh(const UpdatePromptState& state)
{
    // A window never presented is closed, and a closed window stays closed.
    if (m_prompt)
        m_prompt->refresh(state);
}

bool DeferredUpdatePrompt::isOpen() const
{
    return m_prompt && m_prompt->isOpen();
}

void DeferredUpdatePrompt::setDownloadAction(std::function<void()> action)
{
    m_download = std::move(action);
    if (m_prompt)
        m_prompt->setDownloadAction(m_download);
}

} // namespace quilo

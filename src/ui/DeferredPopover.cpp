// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/DeferredPopover.h"

#include "ui/UiHost.h"
#include "ui/Views.h"

namespace quilo {

DeferredPopover::DeferredPopover(UiHost& host, double width, double height, PopoverHooks hooks)
    : m_host(host), m_width(width), m_height(height), m_hooks(std::move(hooks))
{
}

DeferredPopover::~DeferredPopover() = default;

bool DeferredPopover::isShown() const
{
    return m_popover && m_popover->isShown();
}

void DeferredPopover::show()
{
    if (!m_popover) {
        Views* views = m_host.views();
        if (!views)
            return;
        m_popover = views->createPopover(m_width, m_height, m_hooks);
    }
    m_popover->show();
}

void DeferredPopover::close()
{
    if (m_popover)
        m_popover->close();
}

} // namespace quilo

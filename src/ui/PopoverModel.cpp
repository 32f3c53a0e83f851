// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/PopoverModel.h"

#include "platform/Platform.h"

namespace quilo {

PopoverModel::PopoverModel(Updater& updater, Actions actions, QObject* parent)
    : QObject(parent), m_updater(updater), m_actions(std::move(actions)),
      m_grayscaleAvailable(!m_actions.grayscaleAvailable || m_actions.grayscaleAvailable())
{
    m_canCheckSubscription = updater.sinkCanCheckForUpdates([this](bool canCheck) {
        m_canCheckForUpdates = canCheck;
        emit canCheckForUpdatesChanged();
    });
}

void PopoverModel::checkForUpdates()
{
    // The button is disabled meanwhile, but a click may already be on its way.
    if (m_canCheckForUpdates)
        m_updater.checkForUpdates();
}

void PopoverModel::showPreferences()
{
    if (m_actions.showPreferences)
        m_actions.showPreferences();
}

void PopoverModel::quit()
{
    if (m_actions.quit)
        m_actions.quit();
}

} // namespace quilo

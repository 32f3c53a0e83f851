// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/UpdatesModel.h"

#include "platform/Platform.h"

namespace quilo {

UpdatesModel::UpdatesModel(Updater& updater, QObject* parent) : QObject(parent), m_updater(updater)
{
    m_canCheckSubscription = updater.sinkCanCheckForUpdates([this](bool canCheck) {
        m_canCheck = canCheck;
        emit canCheckForUpdatesChanged();
    });
    reload();
}

void UpdatesModel::reload()
{
    m_autoCheck = m_updater.automaticallyChecksForUpdates();
    m_autoDownload = m_updater.automaticallyDownloadsUpdates();
    emit flagsChanged();
}

void UpdatesModel::setAutomaticallyChecksForUpdates(bool value)
{
    m_updater.setAutomaticallyChecksForUpdates(value);
    reload();
}

void UpdatesModel::setAutomaticallyDownloadsUpdates(bool value)
{
    m_updater.setAutomaticallyDownloadsUpdates(value);
    reload();
}

bool UpdatesModel::updatesComeFromDistribution() const
{
    return m_updater.updatesComeFromDistribution();
}

void UpdatesModel::checkForUpdates()
{
    if (m_canCheck)
        m_updater.checkForUpdates();
}

} // namespace quilo

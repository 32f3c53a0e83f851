// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AppUpdater.h"

#include "platform/linux/DistributionUpdater.h"
#include "platform/linux/ReleaseFeedUpdater.h"
#include "ui/DeferredUpdatePrompt.h"

#include <QStandardPaths>

namespace quilo {

AppUpdater::AppUpdater(UiHost& ui, RunLoop& loop, HttpClient& http, DefaultsDomain& defaults,
                       UserNotifications& notifications)
    : m_prompt(std::make_unique<DeferredUpdatePrompt>(ui))
{
#if QUILO_UPDATES_FROM_DISTRIBUTION
    (void)loop;
    (void)http;
    (void)defaults;
    (void)notifications;
    m_updater = std::make_unique<DistributionUpdater>(*m_prompt);
#else
    ReleaseFeedUpdater::Config config;
    config.feedUrl = QUILO_UPDATE_FEED_URL;
    config.key = ReleaseKey::fromBase64(QUILO_RELEASE_PUBLIC_KEY);
    config.currentVersion = QUILO_VERSION;
    config.downloadDirectory = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    m_updater = std::make_unique<ReleaseFeedUpdater>(std::move(config), loop, http, defaults, notifications,
                                                     *m_prompt);
#endif
}

AppUpdater::~AppUpdater() = default;

} // namespace quilo

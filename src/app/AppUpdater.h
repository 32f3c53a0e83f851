// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Platform.h"

#include <memory>

namespace quilo {

class DefaultsDomain;
class DeferredUpdatePrompt;
class RunLoop;
class UiHost;

// The updater this build uses, with its window: the release-feed updater over the build's feed
// address, release key and version, or, in a build configured to leave updates to the
// distribution, one that says so.
class AppUpdater {
public:
    AppUpdater(UiHost& ui, RunLoop& loop, HttpClient& http, DefaultsDomain& defaults,
               UserNotifications& notifications);
    ~AppUpdater();
    AppUpdater(const AppUpdater&) = delete;
    AppUpdater& operator=(const AppUpdater&) = delete;

    Updater& updater() { return *m_updater; }

private:
    std::unique_ptr<DeferredUpdatePrompt> m_prompt;
    std::unique_ptr<Updater> m_updater; // declared last: gone before the window it uses
};

} // namespace quilo

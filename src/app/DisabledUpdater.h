// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Platform.h"

namespace quilo {

// The updater until a release feed exists: it never can check, so "Check for Updates" stays
// disabled, and it keeps its two flags in memory.
class DisabledUpdater : public Updater {
public:
    std::optional<PlatformError> startUpdater() override
    {
        return PlatformError{.description = "No update feed is configured", .code = 0};
    }
    void checkForUpdates() override {}
    bool canCheckForUpdates() const override { return false; }
    Subscription sinkCanCheckForUpdates(std::function<void(bool)> observer) override
    {
        observer(false);
        return {};
    }
    bool automaticallyChecksForUpdates() const override { return m_autoCheck; }
    void setAutomaticallyChecksForUpdates(bool value) override { m_autoCheck = value; }
    bool automaticallyDownloadsUpdates() const override { return m_autoDownload; }
    void setAutomaticallyDownloadsUpdates(bool value) override { m_autoDownload = value; }
    void setSupportsGentleScheduledUpdateReminders(bool) override {}
    Subscription onUpdateCycleFinished(std::function<void(UpdateCheck, const std::optional<PlatformError>&)>) override
    {
        return {};
    }

private:
    bool m_autoCheck = false;
    bool m_autoDownload = false;
};

}  // namespace quilo

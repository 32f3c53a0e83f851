// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Platform.h"
#include "platform/linux/UpdatePrompt.h"

namespace quilo {

// The updater of a build packaged by a distribution that delivers updates itself: "Check for
// Updates" opens the update window saying so, nothing is ever fetched, and the two automatic
// flags read false and ignore writes (the About tab shows the same note instead of them).
class DistributionUpdater : public Updater {
public:
    explicit DistributionUpdater(UpdatePrompt& prompt) : m_prompt(prompt) {}

    std::optional<PlatformError> startUpdater() override { return std::nullopt; }
    void checkForUpdates() override { m_prompt.present({.kind = UpdatePromptState::Kind::fromDistribution}); }
    bool canCheckForUpdates() const override { return true; }
    Subscription sinkCanCheckForUpdates(std::function<void(bool)> observer) override
    {
        observer(true);
        return {};
    }
    bool automaticallyChecksForUpdates() const override { return false; }
    void setAutomaticallyChecksForUpdates(bool) override {}
    bool automaticallyDownloadsUpdates() const override { return false; }
    void setAutomaticallyDownloadsUpdates(bool) override {}
    void setSupportsGentleScheduledUpdateReminders(bool) override {}
    bool updatesComeFromDistribution() const override { return true; }
    Subscription
    onUpdateCycleFinished(std::function<void(UpdateCheck, const std::optional<PlatformError>&)>) override
    {
        return {};
    }

private:
    UpdatePrompt& m_prompt;
};

} // namespace quilo

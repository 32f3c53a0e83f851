// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Platform.h"
#include "platform/sim/SimObservers.h"

#include <optional>

namespace quilo {

// An update framework that records the calls and reports what the test scripts.
class SimUpdater : public Updater {
public:
    explicit SimUpdater(RunLoop& loop) : m_canCheckObservers(loop), m_cycleObservers(loop) {}

    // Scripting.
    // The framework's can-check flag changes (posted to observers, also when unchanged).
    void setCanCheckForUpdates(bool canCheck);
    void setStartError(std::optional<PlatformError> error) { m_startError = std::move(error); }
    void finishUpdateCycle(UpdateCheck check, std::optional<PlatformError> error = std::nullopt)
    {
        m_cycleObservers.post(check, error);
    }

    // Records.
    int startCount() const { return m_starts; }
    int checkCount() const { return m_checks; }
    std::optional<bool> supportsGentleScheduledUpdateReminders() const { return m_gentle; }

    // Updater
    std::optional<PlatformError> startUpdater() override;
    void checkForUpdates() override { ++m_checks; }
    bool canCheckForUpdates() const override { return m_canCheck; }
    [[nodiscard]] Subscription sinkCanCheckForUpdates(std::function<void(bool)> observer) override;
    bool automaticallyChecksForUpdates() const override { return m_autoCheck; }
    void setAutomaticallyChecksForUpdates(bool value) override { m_autoCheck = value; }
    bool automaticallyDownloadsUpdates() const override { return m_autoDownload; }
    void setAutomaticallyDownloadsUpdates(bool value) override { m_autoDownload = value; }
    void setSupportsGentleScheduledUpdateReminders(bool value) override { m_gentle = value; }
    [[nodiscard]] Subscription onUpdateCycleFinished(
        std::function<void(UpdateCheck check, const std::optional<PlatformError>& error)> observer) override;

private:
    SimObservers<bool> m_canCheckObservers;
    SimObservers<UpdateCheck, const std::optional<PlatformError>&> m_cycleObservers;
    bool m_canCheck = true;
    bool m_autoCheck = true;
    bool m_autoDownload = false;
    std::optional<bool> m_gentle;
    std::optional<PlatformError> m_startError;
    int m_starts = 0;
    int m_checks = 0;
};

} // namespace quilo

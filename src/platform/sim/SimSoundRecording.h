// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Platform.h"
#include "platform/sim/SimObservers.h"

#include <vector>

namespace quilo {

// The sound server's recording streams, as a test starts and ends them; every change is
// reported one turn later.
class SimSoundRecording : public SoundRecording {
public:
    explicit SimSoundRecording(RunLoop& loop) : m_changes(loop) {}

    // Scripting.
    void startRecording(RecordingApplication application)
    {
        m_applications.push_back(std::move(application));
        m_changes.post();
    }
    void stopRecording(std::int64_t processIdentifier)
    {
        std::erase_if(m_applications, [processIdentifier](const RecordingApplication& a) {
            return a.processIdentifier == processIdentifier;
        });
        m_changes.post();
    }

    // SoundRecording
    std::vector<RecordingApplication> recordingApplications() const override { return m_applications; }
    [[nodiscard]] Subscription onRecordingChanged(std::function<void()> observer) override
    {
        return m_changes.subscribe(std::move(observer));
    }

private:
    std::vector<RecordingApplication> m_applications;
    SimObservers<> m_changes;
};

} // namespace quilo

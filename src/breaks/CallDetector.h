// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/Published.h"
#include "platform/Platform.h"

#include <optional>
#include <string>
#include <string_view>

namespace quilo {

// Tells whether the user is in a call: an application records from a microphone (a recording
// stream of the sound server) and it is one of the meeting applications or a web browser
// (calls in the browser are calls too, whichever window is in front). Unlike the meeting
// detector it does not depend on the frontmost window, which Wayland desktops keep to
// themselves.
class CallDetector {
public:
    explicit CallDetector(SoundRecording& recording);
    CallDetector(const CallDetector&) = delete;
    CallDetector& operator=(const CallDetector&) = delete;

    // The process-wide detector over the current platform.
    static CallDetector& shared();

    // What the sound server names a recording application by, looked up in one table: the
    // bundle identifier of a meeting application ("us.zoom.xos"), "browser" for a web browser,
    // none for anything else (a voice recorder, a level meter).
    static std::optional<std::string_view> callApplication(const RecordingApplication& application);

    Published<bool> isInCall;
    // The display name of the application in the call; none outside one.
    Published<std::optional<std::string>> currentCallApp;

    // Follows the recording applications from now on. A second call does nothing.
    void startMonitoring();
    // Looks at the recording applications now.
    void check();

private:
    SoundRecording& m_recording;
    Subscription m_observer;
    bool m_monitoring = false;
};

} // namespace quilo

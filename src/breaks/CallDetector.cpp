// SPDX-License-Identifier: GPL-3.0-or-later
#include "breaks/CallDetector.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace quilo {

namespace {

struct Alias {
    std::string_view name;        // lower case, as matched
    std::string_view application; // a meeting application's bundle identifier, or "browser"
};

constexpr std::string_view browser = "browser";

// The names the Linux builds of the meeting applications and the browsers give the sound
// server: their executables (application.process.binary), their desktop or Flatpak ids
// (application.id) and the names they announce (application.name).
constexpr std::array<Alias, 40> aliases{{
    {"zoom", "us.zoom.xos"},
    {"zoom voiceengine", "us.zoom.xos"},
    {"us.zoom.zoom", "us.zoom.xos"},
    {"teams", "com.microsoft.teams"},
    {"microsoft teams - preview", "com.microsoft.teams"},
    {"teams-for-linux", "com.microsoft.teams2"},
    {"com.github.isamael.teams-for-linux", "com.microsoft.teams2"},
    {"ciscocollabhost", "com.cisco.webexmeetingsapp"},
    {"webex", "com.cisco.webexmeetingsapp"},
    {"skypeforlinux", "com.skype.skype"},
    {"com.skype.client", "com.skype.skype"},
    {"slack", "com.tinyspeck.slackmacgap"},
    {"com.slack.slack", "com.tinyspeck.slackmacgap"},
    {"discord", "com.discord.Discord"},
    {"com.discordapp.discord", "com.discord.Discord"},
    {"chrome", "com.google.Chrome"},
    {"google-chrome", "com.google.Chrome"},
    {"google-chrome-stable", "com.google.Chrome"},
    {"google chrome", "com.google.Chrome"},
    {"com.google.chrome", "com.google.Chrome"},
    {"firefox", browser},
    {"firefox-esr", browser},
    {"firefox-bin", browser},
    {"org.mozilla.firefox", browser},
    {"chromium", browser},
    {"chromium-browser", browser},
    {"org.chromium.chromium", browser},
    {"brave", browser},
    {"brave-browser", browser},
    {"com.brave.browser", browser},
    {"vivaldi-bin", browser},
    {"vivaldi", browser},
    {"opera", browser},
    {"msedge", browser},
    {"microsoft-edge", browser},
    {"epiphany", browser},
    {"org.gnome.epiphany", browser},
    {"librewolf", browser},
    {"falkon", browser},
    {"qutebrowser", browser},
}};

std::string normalised(std::string_view text)
{
    std::string result;
    const auto first = text.find_first_not_of(" \t");
    const auto last = text.find_last_not_of(" \t");
    if (first == std::string_view::npos)
        return result;
    for (char c : text.substr(first, last - first + 1))
        result.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return result;
}

std::optional<std::string_view> lookUp(const std::optional<std::string>& name)
{
    if (!name)
        return std::nullopt;
    const std::string key = normalised(*name);
    for (const Alias& alias : aliases) {
        if (alias.name == key)
            return alias.application;
    }
    return std::nullopt;
}

} // namespace

CallDetector::CallDetector(SoundRecording& recording) : isInCall(false), m_recording(recording) {}

CallDetector& CallDetector::shared()
{
    static auto* instance = new CallDetector(Platform::current().soundRecording);
    return *instance;
}

std::optional<std::string_view> CallDetector::callApplication(const RecordingApplication& application)
{
    // The executable first: names are free text an application may change between versions.
    if (auto found = lookUp(application.binary))
        return found;
    if (auto found = lookUp(application.applicationId))
        return found;
    return lookUp(application.name);
}

void CallDetector::startMonitoring()
{
    if (m_monitoring)
        return;
    m_monitoring = true;
    m_observer = m_recording.onRecordingChanged([this] { check(); });
    check();
}

void CallDetector::check()
{
    std::optional<RecordingApplication> caller;
    for (const RecordingApplication& application : m_recording.recordingApplications()) {
        if (callApplication(application)) {
            caller = application;
            break;
        }
    }
    if (caller.has_value() == isInCall.get())
        return;
    if (caller) {
        currentCallApp = caller->name ? caller->name : caller->binary;
        isInCall = true;
    } else {
        currentCallApp = std::nullopt;
        isInCall = false;
    }
}

} // namespace quilo

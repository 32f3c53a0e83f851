// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/Signal.h"
#include "platform/Platform.h"

#include <QString>

#include <memory>
#include <vector>

class QFileSystemWatcher;
struct pa_context;
struct pa_glib_mainloop;
struct pa_source_output_info;

namespace quilo {

// The recording streams of the sound server, through its client interface (libpulse), which
// PulseAudio and PipeWire's pulse server both speak. The connection runs on the main loop (the
// GLib context Qt's event loop turns); a subscription to source-output events tells when a
// stream opens or closes, and the list is then read again. Nothing polls.
//
// No sound server, or one that went away (restarted, crashed): the list is empty and the
// server's socket folder is watched (inotify); when the socket appears again the connection is
// made again. A connection refused right after that (a socket that is there before its server
// listens, or one a crashed server left) is tried a few more times, a second apart, and then
// left until the folder changes again.
class PulseSoundRecording final : public SoundRecording {
public:
    // `server` empty: the user's server (PULSE_SERVER when it names a local socket, else
    // $XDG_RUNTIME_DIR/pulse/native); otherwise the path of the server's socket.
    explicit PulseSoundRecording(QString server = {});
    ~PulseSoundRecording() override;
    PulseSoundRecording(const PulseSoundRecording&) = delete;
    PulseSoundRecording& operator=(const PulseSoundRecording&) = delete;

    bool isConnected() const { return m_ready; }

    // SoundRecording
    std::vector<RecordingApplication> recordingApplications() const override { return m_applications; }
    [[nodiscard]] Subscription onRecordingChanged(std::function<void()> observer) override;

private:
    static void stateCallback(pa_context* context, void* self);
    static void subscribeCallback(pa_context* context, int type, unsigned index, void* self);
    static void listCallback(pa_context* context, const pa_source_output_info* info, int eol, void* self);

    void connectToServer();
    void dropContext();
    void stateChanged();
    void refresh();
    void listed(const pa_source_output_info* info, bool end);
    void publish(std::vector<RecordingApplication> applications);
    void retrySoon();

    QString m_socket;
    pa_glib_mainloop* m_mainloop = nullptr;
    pa_context* m_context = nullptr;
    bool m_ready = false;
    bool m_listing = false;
    bool m_listAgain = false;
    // Tries left after a failed connection; a socket that appears again resets them.
    int m_retries = 3;
    std::vector<RecordingApplication> m_applications;
    std::vector<RecordingApplication> m_incoming;
    std::unique_ptr<QFileSystemWatcher> m_watcher;
    Signal<> m_changes;
};

} // namespace quilo

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/DefaultsDomain.h"
#include "base/RunLoop.h"
#include "base/Signal.h"
#include "platform/Platform.h"
#include "platform/linux/ReleaseFeed.h"
#include "platform/linux/UpdatePrompt.h"
#include "platform/linux/VerifiedDownload.h"

#include <QString>

#include <memory>
#include <optional>
#include <string>

namespace quilo {

// Software updates from the project's signed release feed. It tells the user that a newer
// version exists and hands over a verified download; it never runs or installs anything.
//
// A check fetches the feed document and its detached signature (the feed's address followed by
// ".sig", base64), verifies the signature with the release key over the document's exact bytes,
// then reads the document (ReleaseFeed) and picks the newest release after the running version.
// A web server that is not the project's can thus neither point at a foreign file nor pass an
// old release off as new (an old, genuinely signed feed only ever says "up to date").
//
// - A check the user asks for shows the update window: progress, then "available" with its
//   Download, "up to date" or the error. Download fetches the release into the download
//   folder through VerifiedDownload and shows the saved path, or why nothing was kept.
// - While automatic checks are on, a check runs when the last one is a day old (looked at
//   shortly after start and then every poll interval, so a machine that was asleep or off
//   catches up); a release found that way is announced once per version by a desktop
//   notification. With automatic downloads on as well it is fetched and verified first, and the
//   notification names the saved file.
// - The can-check flag is false from the start of a check (or a download) to its end.
// - The two automatic flags, the time of the last check and the last announced version live
//   in the settings domain under "Updates/…" (their own group of the settings file).
// - Every cycle ends with the cycle-finished report: the kind of check and its error, if any.
class ReleaseFeedUpdater : public Updater {
public:
    struct Config {
        std::string feedUrl;
        std::optional<ReleaseKey> key; // none: the build's key text was not a key; checks fail
        std::string currentVersion;
        QString downloadDirectory;
        double checkInterval = 24 * 60 * 60;
        double pollInterval = 60 * 60;
        double firstCheckDelay = 60;
        double requestTimeout = 30;
        VerifiedDownload::Options download{};
    };

    static constexpr const char* automaticChecksKey = "Updates/automaticallyChecks";
    static constexpr const char* automaticDownloadsKey = "Updates/automaticallyDownloads";
    static constexpr const char* lastCheckKey = "Updates/lastCheckTime";
    static constexpr const char* announcedVersionKey = "Updates/announcedVersion";
    static constexpr const char* notificationIdentifier = "quilo-update";

    ReleaseFeedUpdater(Config config, RunLoop& loop, HttpClient& http, DefaultsDomain& defaults,
                       UserNotifications& notifications, UpdatePrompt& prompt);
    ~ReleaseFeedUpdater() override;
    ReleaseFeedUpdater(const ReleaseFeedUpdater&) = delete;
    ReleaseFeedUpdater& operator=(const ReleaseFeedUpdater&) = delete;

    // Updater
    std::optional<PlatformError> startUpdater() override;
    void checkForUpdates() override;
    bool canCheckForUpdates() const override { return m_canCheck; }
    [[nodiscard]] Subscription sinkCanCheckForUpdates(std::function<void(bool)> observer) override;
    bool automaticallyChecksForUpdates() const override;
    void setAutomaticallyChecksForUpdates(bool value) override;
    bool automaticallyDownloadsUpdates() const override;
    void setAutomaticallyDownloadsUpdates(bool value) override;
    void setSupportsGentleScheduledUpdateReminders(bool value) override { m_gentle = value; }
    [[nodiscard]] Subscription onUpdateCycleFinished(
        std::function<void(UpdateCheck check, const std::optional<PlatformError>& error)> observer) override;

private:
    struct Outcome {
        std::optional<Release> release; // newer than the running version
        std::optional<std::string> error;
    };

    void check(UpdateCheck kind);
    void fetchSignature(UpdateCheck kind, std::string document);
    Outcome evaluate(const std::string& document, const std::string& signature) const;
    void finishCheck(UpdateCheck kind, Outcome outcome);
    void download(UpdateCheck kind, Release release);
    void finishDownload(UpdateCheck kind, const Release& release, const VerifiedDownload::Result& result);
    void reportCycle(UpdateCheck kind, std::optional<std::string> error);
    void announce(const std::string& title, const std::string& body);
    void checkIfDue();
    void reschedule();
    void setBusy(bool busy);
    bool flag(const char* key, bool fallback) const;

    Config m_config;
    std::optional<ReleaseVersion> m_currentVersion;
    RunLoop& m_loop;
    HttpClient& m_http;
    DefaultsDomain& m_defaults;
    UserNotifications& m_notifications;
    UpdatePrompt& m_prompt;
    std::unique_ptr<VerifiedDownload> m_download;
    std::optional<Release> m_offered; // what the window's Download fetches
    Signal<bool> m_canCheckChanged;
    Signal<UpdateCheck, const std::optional<PlatformError>&> m_cycleFinished;
    Timer m_firstCheck;
    Timer m_poll;
    bool m_started = false;
    bool m_checking = false;
    bool m_canCheck = true;
    bool m_gentle = false;
    // Work posted to the run loop or waiting for the network checks this before touching
    // the updater.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace quilo

// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/ReleaseFeedUpdater.h"

#include <QDir>

#include <span>

namespace quilo {
namespace {

std::string reachError(const HttpResult& result, const char* what)
{
    if (result.transportError)
        return std::string("Cannot reach the update server: ") + result.transportError->description;
    if (result.statusCode != 200)
        return std::string("The update server answered the request for the ") + what + " with status " +
               std::to_string(result.statusCode.value_or(0)) + ".";
    return {};
}

UpdatePromptState availableState(const Release& release)
{
    return {.kind = UpdatePromptState::Kind::available,
            .version = release.version.text(),
            .build = release.build,
            .releaseNotesUrl = release.releaseNotesUrl};
}

} // namespace

ReleaseFeedUpdater::ReleaseFeedUpdater(Config config, RunLoop& loop, HttpClient& http,
                                       DefaultsDomain& defaults, UserNotifications& notifications,
                                       UpdatePrompt& prompt)
    : m_config(std::move(config)), m_currentVersion(ReleaseVersion::parse(m_config.currentVersion)),
      m_loop(loop), m_http(http), m_defaults(defaults), m_notifications(notifications), m_prompt(prompt)
{
    if (m_config.key)
        m_download = std::make_unique<VerifiedDownload>(*m_config.key, m_config.download);
    m_prompt.setDownloadAction([this] {
        if (m_offered && !m_checking && !(m_download && m_download->isRunning()))
            download(UpdateCheck::userInitiated, *m_offered);
    });
}

ReleaseFeedUpdater::~ReleaseFeedUpdater()
{
    *m_alive = false;
    m_prompt.setDownloadAction({});
}

std::optional<PlatformError> ReleaseFeedUpdater::startUpdater()
{
    if (!m_config.key)
        return PlatformError{"The release key built into Quilo is not valid.", 0};
    if (!m_currentVersion)
        return PlatformError{"Quilo's own version \"" + m_config.currentVersion + "\" cannot be compared.",
                             0};
    m_started = true;
    reschedule();
    return std::nullopt;
}

void ReleaseFeedUpdater::reschedule()
{
    m_firstCheck = {};
    m_poll = {};
    if (!m_started || !automaticallyChecksForUpdates())
        return;
    m_firstCheck = m_loop.schedule(
        m_config.firstCheckDelay, false, [this] { checkIfDue(); }, TimerPrecision::coarse);
    m_poll = m_loop.schedule(
        m_config.pollInterval, true, [this] { checkIfDue(); }, TimerPrecision::coarse);
}

void ReleaseFeedUpdater::checkIfDue()
{
    if (!automaticallyChecksForUpdates() || !m_canCheck)
        return;
    const double now = secondsSinceEpoch(m_loop.now());
    const auto stored = m_defaults.storedObject(lastCheckKey);
    const auto last = stored ? DefaultsDomain::toDouble(*stored) : std::nullopt;
    // A last check in the future means the clock was set back: check rather than wait for it.
    if (last && now >= *last && now - *last < m_config.checkInterval)
        return;
    check(UpdateCheck::background);
}

void ReleaseFeedUpdater::checkForUpdates()
{
    if (!m_canCheck)
        return;
    check(UpdateCheck::userInitiated);
}

void ReleaseFeedUpdater::check(UpdateCheck kind)
{
    setBusy(true);
    m_checking = true;
    m_defaults.setDouble(lastCheckKey, secondsSinceEpoch(m_loop.now()));
    if (kind == UpdateCheck::userInitiated)
        m_prompt.present({.kind = UpdatePromptState::Kind::checking});
    if (!m_config.key || !m_currentVersion) {
        // Reported like any failed check, one turn later, as a network failure would be.
        m_loop.post([this, alive = std::weak_ptr<bool>(m_alive), kind] {
            if (alive.lock())
                finishCheck(kind,
                            {std::nullopt, m_config.key ? "Quilo's own version cannot be compared."
                                                        : "The release key built into Quilo is not valid."});
        });
        return;
    }
    HttpRequest request;
    request.url = m_config.feedUrl;
    request.timeoutSeconds = m_config.requestTimeout;
    m_http.send(request, [this, alive = std::weak_ptr<bool>(m_alive), kind](const HttpResult& result) {
        if (!alive.lock())
            return;
        if (auto error = reachError(result, "update feed"); !error.empty())
            return finishCheck(kind, {std::nullopt, error});
        fetchSignature(kind, result.body);
    });
}

void ReleaseFeedUpdater::fetchSignature(UpdateCheck kind, std::string document)
{
    HttpRequest request;
    request.url = m_config.feedUrl + ".sig";
    request.timeoutSeconds = m_config.requestTimeout;
    m_http.send(request, [this, alive = std::weak_ptr<bool>(m_alive), kind,
                          document = std::move(document)](const HttpResult& result) {
        if (!alive.lock())
            return;
        if (auto error = reachError(result, "feed's signature"); !error.empty())
            return finishCheck(kind, {std::nullopt, error});
        finishCheck(kind, evaluate(document, result.body));
    });
}

ReleaseFeedUpdater::Outcome ReleaseFeedUpdater::evaluate(const std::string& document,
                                                         const std::string& signatureText) const
{
    const auto signature = decodeSignature(signatureText);
    if (!signature)
        return {std::nullopt, "The update feed's signature is not a base64 Ed25519 signature."};
    const auto* bytes = reinterpret_cast<const unsigned char*>(document.data());
    if (!m_config.key->verifies(std::span(bytes, document.size()), *signature))
        return {std::nullopt, "The update feed is not signed with Quilo's release key."};
    auto parsed = ReleaseFeed::parse(document);
    if (!parsed.feed)
        return {std::nullopt, parsed.error};
    return {parsed.feed->newestAfter(*m_currentVersion), std::nullopt};
}

void ReleaseFeedUpdater::finishCheck(UpdateCheck kind, Outcome outcome)
{
    m_checking = false;
    if (outcome.error) {
        if (kind == UpdateCheck::userInitiated)
            m_prompt.present({.kind = UpdatePromptState::Kind::failed, .message = *outcome.error});
        setBusy(false);
        return reportCycle(kind, outcome.error);
    }
    m_offered = outcome.release;
    if (!outcome.release) {
        if (kind == UpdateCheck::userInitiated)
            m_prompt.present({.kind = UpdatePromptState::Kind::upToDate, .version = m_config.currentVersion});
        setBusy(false);
        return reportCycle(kind, std::nullopt);
    }
    const Release& release = *outcome.release;
    if (kind == UpdateCheck::userInitiated) {
        m_prompt.present(availableState(release));
    } else if (automaticallyDownloadsUpdates() && m_download) {
        // Announced once the file is verified, naming it.
        return download(kind, release);
    } else if (!m_gentle) {
        m_prompt.present(availableState(release));
    } else if (m_defaults.stringForKey(announcedVersionKey) != release.version.text()) {
        m_defaults.setString(announcedVersionKey, release.version.text());
        announce("Quilo " + release.version.text() + " is available",
                 "Choose Check for Updates in Quilo's menu to download it.");
    }
    setBusy(false);
    reportCycle(kind, std::nullopt);
}

void ReleaseFeedUpdater::download(UpdateCheck kind, Release release)
{
    setBusy(true);
    const QString directory =
        m_config.downloadDirectory.isEmpty() ? QDir::homePath() : m_config.downloadDirectory;
    const QString target = VerifiedDownload::targetPath(directory, release);
    if (kind == UpdateCheck::userInitiated)
        m_prompt.refresh({.kind = UpdatePromptState::Kind::downloading, .version = release.version.text()});
    const std::string version = release.version.text();
    m_download->start(
        release, target,
        [this, kind, version](qint64 received, qint64 total) {
            if (kind == UpdateCheck::userInitiated)
                m_prompt.refresh(
                    {.kind = UpdatePromptState::Kind::downloading,
                     .version = version,
                     .progress = total > 0 ? std::min(1.0, double(received) / double(total)) : -1.0});
        },
        [this, kind, release](const VerifiedDownload::Result& result) {
            finishDownload(kind, release, result);
        });
}

void ReleaseFeedUpdater::finishDownload(UpdateCheck kind, const Release& release,
                                        const VerifiedDownload::Result& result)
{
    setBusy(false);
    const std::string version = release.version.text();
    if (kind == UpdateCheck::userInitiated) {
        if (result.path)
            m_prompt.refresh({.kind = UpdatePromptState::Kind::downloaded,
                              .version = version,
                              .message = result.path->toStdString()});
        else
            m_prompt.refresh(
                {.kind = UpdatePromptState::Kind::downloadFailed, .message = result.error.toStdString()});
        if (!m_prompt.isOpen() && result.path)
            announce("Quilo " + version + " is downloaded",
                     "Saved as " + result.path->toStdString() +
                         ". Open it with your package manager to install it.");
        return;
    }
    // The download of a scheduled check ends its cycle.
    if (!result.path)
        return reportCycle(kind,
                           "Quilo " + version + " could not be downloaded: " + result.error.toStdString());
    m_defaults.setString(announcedVersionKey, version);
    announce("Quilo " + version + " is ready to install",
             "Saved as " + result.path->toStdString() + ". Open it with your package manager to install it.");
    reportCycle(kind, std::nullopt);
}

void ReleaseFeedUpdater::reportCycle(UpdateCheck kind, std::optional<std::string> error)
{
    std::optional<PlatformError> platformError;
    if (error)
        platformError = PlatformError{*error, 0};
    m_loop.post([this, alive = std::weak_ptr<bool>(m_alive), kind, platformError] {
        if (alive.lock())
            m_cycleFinished.notify(kind, platformError);
    });
}

void ReleaseFeedUpdater::announce(const std::string& title, const std::string& body)
{
    m_notifications.present({.identifier = notificationIdentifier, .title = title, .body = body});
}

void ReleaseFeedUpdater::setBusy(bool busy)
{
    if (m_canCheck == !busy)
        return;
    m_canCheck = !busy;
    m_loop.post([this, alive = std::weak_ptr<bool>(m_alive), canCheck = m_canCheck] {
        if (alive.lock())
            m_canCheckChanged.notify(canCheck);
    });
}

Subscription ReleaseFeedUpdater::sinkCanCheckForUpdates(std::function<void(bool)> observer)
{
    observer(m_canCheck);
    return m_canCheckChanged.connect(std::move(observer));
}

Subscription ReleaseFeedUpdater::onUpdateCycleFinished(
    std::function<void(UpdateCheck check, const std::optional<PlatformError>& error)> observer)
{
    return m_cycleFinished.connect(std::move(observer));
}

bool ReleaseFeedUpdater::flag(const char* key, bool fallback) const
{
    const auto stored = m_defaults.storedObject(key);
    return (stored ? DefaultsDomain::toBool(*stored) : std::nullopt).value_or(fallback);
}

bool ReleaseFeedUpdater::automaticallyChecksForUpdates() const
{
    return flag(automaticChecksKey, true);
}

void ReleaseFeedUpdater::setAutomaticallyChecksForUpdates(bool value)
{
    m_defaults.setBool(automaticChecksKey, value);
    reschedule();
}

bool ReleaseFeedUpdater::automaticallyDownloadsUpdates() const
{
    return flag(automaticDownloadsKey, false);
}

void ReleaseFeedUpdater::setAutomaticallyDownloadsUpdates(bool value)
{
    m_defaults.setBool(automaticDownloadsKey, value);
}

} // namespace quilo

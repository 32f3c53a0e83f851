// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/linux/ReleaseFeed.h"
#include "platform/linux/ReleaseKey.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace quilo {

// Fetches one release file to disk and keeps it only when it is the file the release names.
//
// - The answer is streamed to a temporary file beside the target (same directory, so the last
//   step is a rename), never held in memory; more than `maxBytes` ends the download.
// - Addresses follow the HTTP client's rule: HTTPS, plain HTTP to loopback only, redirects
//   checked against the same rule, at most ten of them.
// - Only a 200 answer is a file. Silence for `stallSeconds` ends the download.
// - Once complete, the file's SHA-256 and its Ed25519 signature by the release key must both
//   match the release; then it is renamed to the target (replacing a file of that name).
//   Whatever goes wrong, the temporary file is deleted: no partial or unverified file remains
//   (one left by a crash is deleted by the next download of the same file).
//
// One download at a time; destroying the object (or `cancel`) aborts it and deletes the
// temporary file without a completion. Completions and progress run from the Qt event loop.
class VerifiedDownload {
public:
    struct Result {
        std::optional<QString> path; // the verified file, when it succeeded
        QString error;               // why not, otherwise
    };
    struct Options {
        qint64 maxBytes = 512LL * 1024 * 1024;
        double stallSeconds = 60;
    };

    VerifiedDownload(ReleaseKey key, Options options);
    VerifiedDownload(ReleaseKey key) : VerifiedDownload(key, Options{}) {}
    ~VerifiedDownload();
    VerifiedDownload(const VerifiedDownload&) = delete;
    VerifiedDownload& operator=(const VerifiedDownload&) = delete;

    // The file name a release is saved under in `directory`: the download address's last path
    // segment when it is a plain file name, else "quilo-<version>".
    static QString targetPath(const QString& directory, const Release& release);

    // Starts fetching `release` to `target`; a running download is cancelled first.
    // `progress` gets the bytes received and the expected total (-1 when unknown).
    void start(const Release& release, const QString& target, std::function<void(qint64, qint64)> progress,
               std::function<void(const Result&)> completion);
    void cancel();
    bool isRunning() const;

private:
    struct Transfer;

    ReleaseKey m_key;
    Options m_options;
    std::unique_ptr<QNetworkAccessManager> m_manager;
    std::shared_ptr<Transfer> m_transfer;
};

} // namespace quilo

// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/VerifiedDownload.h"

#include "platform/linux/QtHttpClient.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>

#include <sodium.h>

#include <cmath>
#include <cstdio>

namespace quilo {
namespace {

constexpr int maxRedirects = 10;
// Serves both as the reply's read buffer and as the size of one read, so a large download is never
// held in memory whole.
constexpr qint64 chunkBytes = 64 * 1024;

} // namespace

// All the state of one download. `m_transfer` holds the lasting reference, while the callbacks
// keep weak ones and lock them only while they run, so resetting `m_transfer` is enough to end a
// download.
struct VerifiedDownload::Transfer {
    Release release;
    QString target;
    std::function<void(qint64, qint64)> progress;
    std::function<void(const Result&)> completion;
    QNetworkReply* reply = nullptr;
    std::unique_ptr<QTemporaryFile> file;
    // Receiver of the reply's and timer's signals and parent of the timer; deleting it cuts all
    // those connections at once.
    std::unique_ptr<QObject> context = std::make_unique<QObject>();
    QTimer* stall = nullptr;
    // Fed as the chunks arrive, so the checksum needs no second pass over the file.
    crypto_hash_sha256_state hash{};
    qint64 received = 0;
    QString ownError; // why this side ended the transfer
    // Set when the outcome is decided. The completion is delivered later, so `isRunning()` stays
    // true in between.
    bool done = false;

    // `abort()` emits `finished` at once, which is why the context has to go first. The temporary
    // file is destroyed after this body and deletes itself from disk unless auto-removal was
    // turned off.
    ~Transfer()
    {
        context.reset(); // no more signals into this transfer
        if (reply) {
            reply->abort();
            reply->deleteLater();
        }
    }
};

VerifiedDownload::VerifiedDownload(ReleaseKey key, Options options)
    : m_key(key), m_options(options), m_manager(std::make_unique<QNetworkAccessManager>())
{
    // With this policy a reply waits at each redirect until `redirectAllowed` is emitted, which
    // gives `start` the chance to check the new address.
    m_manager->setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
}

// The reply belongs to the manager, so it is aborted while the manager still exists.
VerifiedDownload::~VerifiedDownload()
{
    cancel();
}

// Keeps the last part of the URL's path as the file name if it is plain: it must start with a
// letter or digit, so neither a hidden file nor a name like an option results. A URL ending in a
// slash has no file name and yields "quilo-" plus the version.
QString VerifiedDownload::targetPath(const QString& directory, const Release& release)
{
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._+~-]{0,127}$"));
    QString name = QUrl(QString::fromStdString(release.downloadUrl)).fileName();
    if (!plainName.match(name).hasMatch() || name.contains(QStringLiteral("..")))
        name = QStringLiteral("quilo-") + QString::fromStdString(release.version.text());
    return QDir(directory).filePath(name);
}

bool VerifiedDownload::isRunning() const
{
    return m_transfer != nullptr;
}

// The completion is not called for a cancelled download, not even when its result was already
// queued.
void VerifiedDownload::cancel()
{
    m_transfer.reset();
}

// Replaces a running download and returns without waiting. Failures found here, such as a refused
// URL, go through the same queued completion as later ones, so `completion` never runs before
// `start` returns.
void VerifiedDownload::start(const Release& release, const QString& target,
                             std::function<void(qint64, qint64)> progress,
                             std::function<void(const Result&)> completion)
{
    cancel();
    auto transfer = std::make_shared<Transfer>();
    transfer->release = release;
    transfer->target = target;
    transfer->progress = std::move(progress);
    transfer->completion = std::move(completion);
    m_transfer = transfer;
    QObject* context = transfer->context.get();
    std::weak_ptr<Transfer> weak = transfer;

    // Ends the transfer once: deletes the temporary file on failure, then reports.
    auto finishWith = [this, weak](Result result) {
        auto transfer = weak.lock();
        if (!transfer || transfer->done)
            return;
        transfer->done = true;
        if (!result.path && transfer->file)
            transfer->file->remove();
        auto completion = std::move(transfer->completion);
        // Queued because this may run inside a signal of the reply, which the completion's
        // `m_transfer.reset()` would otherwise tear down in the middle of its own handler. With
        // the manager as context, the call is dropped if the manager is destroyed first.
        QMetaObject::invokeMethod(
            m_manager.get(),
            [this, weak, completion = std::move(completion), result = std::move(result)] {
                // A download cancelled (or replaced) meanwhile reports nothing.
                auto transfer = weak.lock();
                if (!transfer || transfer != m_transfer)
                    return;
                // Cleared before the completion runs, so that the completion finds `isRunning()`
                // false and may start another download.
                m_transfer.reset();
                if (completion)
                    completion(result);
            },
            Qt::QueuedConnection);
    };
    auto fail = [finishWith](const QString& error) { finishWith(Result{std::nullopt, error}); };

    const QUrl url(QString::fromStdString(release.downloadUrl), QUrl::StrictMode);
    if (auto refusal = QtHttpClient::refusalFor(url))
        return fail(*refusal);

    // The temporary file is created in the target's own folder, which keeps the final rename
    // within one file system.
    const QString directory = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(directory))
        return fail(QStringLiteral("Cannot create the folder %1.").arg(directory));
    // A download cut short by a crash or power loss left its temporary file: it goes now.
    const QString prefix = QStringLiteral(".") + QFileInfo(target).fileName() + QStringLiteral(".");
    // The six question marks match what `QTemporaryFile` puts in place of `XXXXXX`: for the target
    // app.bin, a leftover looks like .app.bin.aB3xYz.part. The leading dot makes it hidden, hence
    // `QDir::Hidden`.
    for (const QString& stale : QDir(directory).entryList({prefix + QStringLiteral("??????.part")},
                                                          QDir::Files | QDir::Hidden | QDir::System))
        QFile::remove(QDir(directory).filePath(stale));
    transfer->file =
        std::make_unique<QTemporaryFile>(QDir(directory).filePath(prefix + QStringLiteral("XXXXXX.part")));
    if (!transfer->file->open())
        return fail(QStringLiteral("Cannot save the download in %1: %2")
                        .arg(directory, transfer->file->errorString()));
    crypto_hash_sha256_init(&transfer->hash);

    QNetworkRequest request(url);
    request.setMaximumRedirectsAllowed(maxRedirects);
    transfer->reply = m_manager->get(request);
    transfer->reply->setReadBufferSize(chunkBytes);
    QNetworkReply* reply = transfer->reply;

    // Ends the transfer for a reason of its own. The reason is stored before `abort()`, whose
    // `finished` handler runs at once and reports it instead of Qt's cancellation error; only the
    // first reason counts. Callers return straight afterwards, as the transfer may be over by
    // then.
    auto cutShort = [weak](const QString& error) {
        auto transfer = weak.lock();
        if (!transfer || transfer->done || !transfer->ownError.isEmpty())
            return;
        transfer->ownError = error;
        transfer->reply->abort(); // emits finished
    };

    transfer->stall = new QTimer(context);
    transfer->stall->setSingleShot(true);
    // Rounded up and kept between 1 and the largest `int`: 0.0004 seconds becomes 1 ms, not a zero
    // interval that would fire immediately.
    transfer->stall->setInterval(
        static_cast<int>(std::clamp(std::ceil(m_options.stallSeconds * 1000.0), 1.0, 2147483647.0)));
    QObject::connect(transfer->stall, &QTimer::timeout, context,
                     [cutShort] { cutShort(QStringLiteral("The download server stopped answering.")); });
    // Started before any data arrives, so it also covers connecting and waiting for the headers.
    // It limits silence, not total time: each pass of `readAvailable` that takes in the body
    // starts it again.
    transfer->stall->start();

    const qint64 maxBytes = m_options.maxBytes;
    // Runs on every `readyRead` and once more from the `finished` handler, for bytes still waiting
    // when the reply ends.
    auto readAvailable = [weak, reply, maxBytes, cutShort] {
        auto transfer = weak.lock();
        if (!transfer || transfer->done || !transfer->ownError.isEmpty())
            return;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid() && status.toInt() != 200)
            return; // the body of an error page is not the file
        while (reply->bytesAvailable() > 0) {
            const QByteArray chunk = reply->read(chunkBytes);
            transfer->received += chunk.size();
            // Counts the bytes received instead of relying on the announced length, and is tested
            // before writing, so the file never grows past the limit. Exactly `maxBytes` is still
            // accepted.
            if (transfer->received > maxBytes)
                return cutShort(QStringLiteral("The download is larger than the limit of %1 MiB.")
                                    .arg(maxBytes / (1024 * 1024)));
            if (transfer->file->write(chunk) != chunk.size())
                return cutShort(
                    QStringLiteral("Cannot write the download: %1").arg(transfer->file->errorString()));
            crypto_hash_sha256_update(&transfer->hash,
                                      reinterpret_cast<const unsigned char*>(chunk.constData()),
                                      static_cast<unsigned long long>(chunk.size()));
        }
        transfer->stall->start();
        // Reported once per pass, not per chunk; a total of -1 means that the server announced no
        // length.
        if (transfer->progress)
            transfer->progress(transfer->received,
                               reply->header(QNetworkRequest::ContentLengthHeader).isValid()
                                   ? reply->header(QNetworkRequest::ContentLengthHeader).toLongLong()
                                   : -1);
    };
    QObject::connect(reply, &QNetworkReply::readyRead, context, readAvailable);
    // Each hop has to pass the same check as the first URL. A refused one is aborted, since the
    // reply would otherwise keep waiting for permission.
    QObject::connect(reply, &QNetworkReply::redirected, context, [reply, cutShort](const QUrl& next) {
        if (auto refusal = QtHttpClient::refusalFor(next))
            cutShort(QStringLiteral("Redirect refused: ") + *refusal);
        else
            emit reply->redirectAllowed();
    });

    const ReleaseKey key = m_key;
    // Decides the outcome in order: leftover data, this side's own error, network error, status,
    // checksum, signature. The file gets its target name only after all of them have passed.
    QObject::connect(
        reply, &QNetworkReply::finished, context, [weak, reply, key, readAvailable, fail, finishWith] {
            auto transfer = weak.lock();
            if (!transfer || transfer->done)
                return;
            if (transfer->ownError.isEmpty())
                readAvailable();
            // Tested after the last read because that read can itself hit the size limit or a
            // write error. The reply has already ended then, so `abort()` brings no second
            // `finished` and the reason must be picked up here.
            if (!transfer->ownError.isEmpty())
                return fail(transfer->ownError);
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            // Qt also sets an error for statuses such as 404; those fall through to the clearer
            // status message below. A refused connection has no status, and a body cut off after a
            // 200 has that status, so both are reported here with Qt's text.
            if (reply->error() != QNetworkReply::NoError && (!status.isValid() || status.toInt() == 200))
                return fail(QStringLiteral("The download failed: %1").arg(reply->errorString()));
            // Qt 6.4 ends a redirect loop to the same address with an interim status and no error.
            if (status.isValid() && status.toInt() < 200)
                return fail(QStringLiteral(
                    "The download failed: the server gave no final answer (too many redirects)."));
            if (!status.isValid() || status.toInt() != 200)
                return fail(
                    QStringLiteral("The download server answered with status %1.").arg(status.toInt()));

            QTemporaryFile& file = *transfer->file;
            // Buffered bytes must reach the file before its size is taken and it is mapped.
            if (!file.flush())
                return fail(QStringLiteral("Cannot write the download: %1").arg(file.errorString()));
            std::array<unsigned char, 32> digest{};
            crypto_hash_sha256_final(&transfer->hash, digest.data());
            if (digest != transfer->release.sha256)
                return fail(QStringLiteral(
                    "The downloaded file does not match its SHA-256 checksum; it was deleted."));
            // The signature covers the whole file: read it back through a mapping rather than
            // into memory.
            const qint64 size = file.size();
            // An empty file cannot be mapped; it is passed on as an empty span, and the signature
            // check still decides.
            uchar* bytes = size > 0 ? file.map(0, size) : nullptr;
            if (size > 0 && !bytes)
                return fail(QStringLiteral("Cannot read the download back: %1").arg(file.errorString()));
            const bool signed_ =
                key.verifies(std::span<const unsigned char>(bytes, static_cast<std::size_t>(size)),
                             transfer->release.signature);
            if (bytes)
                file.unmap(bytes);
            if (!signed_)
                return fail(
                    QStringLiteral("The downloaded file's signature does not verify; it was deleted."));

            // Temporary files are created for their owner alone. Other users get read access
            // before the rename, so the target never appears with the narrower permissions.
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                QFileDevice::ReadOther);
            file.close();
            // `std::rename` replaces an existing target in one step, whereas `QFile::rename`
            // refuses to overwrite.
            if (std::rename(QFile::encodeName(file.fileName()).constData(),
                            QFile::encodeName(transfer->target).constData()) != 0)
                return fail(QStringLiteral("Cannot save the download as %1.").arg(transfer->target));
            // Turned off only after the rename has succeeded; until then each failure above still
            // leaves the temporary file to be deleted.
            file.setAutoRemove(false);
            finishWith(Result{transfer->target, {}});
        });
}

} // namespace quilo

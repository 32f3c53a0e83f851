// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/QtHttpClient.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace quilo {
namespace {

constexpr double defaultTimeoutSeconds = 60;
// QNetworkAccessManager's own buffer for a reply; the body is moved out of it as it arrives.
constexpr qint64 readBufferBytes = 64 * 1024;
constexpr int maxRedirects = 10;

// RFC 9110 token characters, for the method and header names: anything else could smuggle a
// line break or a second header into the request.
bool isToken(const std::string& text)
{
    static const std::string extra = "!#$%&'*+-.^_`|~";
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               extra.find(static_cast<char>(c)) != std::string::npos;
    });
}

bool isHeaderValue(const std::string& text)
{
    return std::none_of(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

bool isLoopbackHost(const QString& host)
{
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0 ||
        host.compare(QStringLiteral("localhost."), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

HttpResult transportError(const QString& text, int code)
{
    HttpResult result;
    result.transportError = PlatformError{text.toStdString(), code};
    return result;
}

// Network- and proxy-layer failures (Qt numbers them below 200): the answer, if one began,
// did not arrive whole. Higher codes only restate an HTTP status.
bool isTransportFailure(QNetworkReply::NetworkError error)
{
    return error != QNetworkReply::NoError && static_cast<int>(error) < 200;
}

struct Exchange {
    std::function<void(const HttpResult&)> completion;
    QByteArray body;
    std::optional<PlatformError> ownError; // why this client cut the exchange short
    QTimer* deadline = nullptr;
    bool done = false;
};

} // namespace

QtHttpClient::QtHttpClient(qint64 maxBodyBytes)
    : m_maxBodyBytes(maxBodyBytes), m_context(std::make_unique<QObject>())
{
}

QtHttpClient::~QtHttpClient() = default;

QNetworkAccessManager& QtHttpClient::manager()
{
    if (!m_manager) {
        if (!m_mappedBeforeTheFirstRequest) {
            m_mappedBeforeTheFirstRequest = MappedFiles::now();
            // Loaded with the program, but nothing else in it uses Qt's network library.
            m_mappedBeforeTheFirstRequest->countAsLater("/libQt6Network.so");
        }
        m_manager = std::make_unique<QNetworkAccessManager>();
        // Redirects are checked here, against the same rule as the first address.
        m_manager->setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
    }
    return *m_manager;
}

void QtHttpClient::exchangeEnded()
{
    if (--m_inFlight > 0)
        return;
    // A turn later, so that a completion that sends the next request keeps the manager.
    QMetaObject::invokeMethod(
        m_context.get(),
        [this] {
            if (m_inFlight > 0 || !m_manager)
                return;
            m_manager.reset();
            m_mappedBeforeTheFirstRequest->giveBackWhatCameAfter();
        },
        Qt::QueuedConnection);
}

std::optional<QString> QtHttpClient::refusalFor(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return QStringLiteral("The address is not a valid web address.");
    const QString scheme = url.scheme().toLower();
    if (scheme == QStringLiteral("https"))
        return std::nullopt;
    if (scheme == QStringLiteral("http")) {
        if (isLoopbackHost(url.host()))
            return std::nullopt;
        return QStringLiteral("A secure connection (HTTPS) is required to reach %1.").arg(url.host());
    }
    return QStringLiteral("Unsupported address scheme \"%1\".").arg(url.scheme());
}

void QtHttpClient::completeLater(std::function<void(const HttpResult&)> completion, HttpResult result)
{
    QMetaObject::invokeMethod(
        m_context.get(),
        [completion = std::move(completion), result = std::move(result)] { completion(result); },
        Qt::QueuedConnection);
}

void QtHttpClient::send(const HttpRequest& request, std::function<void(const HttpResult&)> completion)
{
    if (!completion)
        completion = [](const HttpResult&) {};

    const QUrl url(QString::fromStdString(request.url), QUrl::StrictMode);
    if (auto refusal = refusalFor(url))
        return completeLater(std::move(completion),
                             transportError(*refusal, QNetworkReply::ProtocolUnknownError));
    if (!isToken(request.method))
        return completeLater(std::move(completion),
                             transportError(QStringLiteral("The request method is not valid."),
                                            QNetworkReply::ProtocolInvalidOperationError));

    QNetworkRequest networkRequest(url);
    networkRequest.setMaximumRedirectsAllowed(maxRedirects);
    if (!request.followRedirects)
        networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    for (const auto& [name, value] : request.headers) {
        if (!isToken(name) || !isHeaderValue(value))
            return completeLater(std::move(completion),
                                 transportError(QStringLiteral("The request header \"%1\" is not valid.")
                                                    .arg(QString::fromStdString(name)),
                                                QNetworkReply::ProtocolInvalidOperationError));
        networkRequest.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
    }

    QNetworkReply* reply = manager().sendCustomRequest(
        networkRequest, QByteArray::fromStdString(request.method), QByteArray::fromStdString(request.body));
    reply->setReadBufferSize(readBufferBytes);

    auto exchange = std::make_shared<Exchange>();
    exchange->completion = std::move(completion);

    const qint64 maxBody = m_maxBodyBytes;
    auto cutShort = [reply, exchange](const QString& text, int code) {
        if (exchange->ownError || exchange->done)
            return;
        exchange->ownError = PlatformError{text.toStdString(), code};
        reply->abort(); // emits finished
    };

    QObject::connect(reply, &QNetworkReply::readyRead, m_context.get(), [reply, exchange, maxBody, cutShort] {
        // One byte past the limit is enough to know the answer is too large.
        exchange->body += reply->read(std::max<qint64>(0, maxBody + 1 - exchange->body.size()));
        if (exchange->body.size() > maxBody)
            cutShort(QStringLiteral("The server's answer is larger than %1 bytes.").arg(maxBody),
                     QNetworkReply::UnknownContentError);
    });

    QObject::connect(reply, &QNetworkReply::redirected, m_context.get(),
                     [reply, cutShort](const QUrl& target) {
                         if (auto refusal = refusalFor(target))
                             cutShort(QStringLiteral("Redirect refused: ") + *refusal,
                                      QNetworkReply::InsecureRedirectError);
                         else
                             emit reply->redirectAllowed();
                     });

    double timeout = request.timeoutSeconds;
    if (!std::isfinite(timeout) || timeout <= 0)
        timeout = defaultTimeoutSeconds;
    exchange->deadline = new QTimer(m_context.get());
    exchange->deadline->setSingleShot(true);
    exchange->deadline->setInterval(static_cast<int>(std::min(std::ceil(timeout * 1000.0), 2147483647.0)));
    QObject::connect(exchange->deadline, &QTimer::timeout, m_context.get(), [cutShort] {
        cutShort(QStringLiteral("The request timed out."), QNetworkReply::TimeoutError);
    });
    exchange->deadline->start();

    ++m_inFlight;
    auto finish = [this, reply, exchange, maxBody] {
        if (exchange->done)
            return;
        exchange->done = true;
        exchange->deadline->deleteLater();
        reply->deleteLater();

        HttpResult result;
        if (exchange->ownError) {
            result.transportError = exchange->ownError;
        } else {
            exchange->body += reply->read(std::max<qint64>(0, maxBody + 1 - exchange->body.size()));
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            if (exchange->body.size() > maxBody) {
                result.transportError = PlatformError{
                    QStringLiteral("The server's answer is larger than %1 bytes.").arg(maxBody).toStdString(),
                    QNetworkReply::UnknownContentError};
            } else if (!status.isValid() || status.toInt() < 200 || isTransportFailure(reply->error())) {
                // Qt 6.4 ends a redirect loop to the same address with an interim status (100)
                // and no error: that is no answer either.
                const QString text =
                    reply->error() != QNetworkReply::NoError
                        ? reply->errorString()
                        : (status.isValid() ? QStringLiteral("The server gave no final answer (too many redirects).")
                                            : QStringLiteral("The server's answer had no status."));
                result.transportError = PlatformError{text.toStdString(), static_cast<int>(reply->error())};
            } else {
                result.statusCode = status.toInt();
                result.body = exchange->body.toStdString();
            }
        }
        auto completion = std::move(exchange->completion);
        completion(result);
        exchangeEnded();
    };
    QObject::connect(reply, &QNetworkReply::finished, m_context.get(), finish);
    // A reply can be finished before anyone could connect to it (Qt queues its signals, but
    // the completion must never be lost); `done` keeps this to one completion.
    if (reply->isFinished())
        QMetaObject::invokeMethod(m_context.get(), finish, Qt::QueuedConnection);
}

} // namespace quilo

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Platform.h"
#include "platform/linux/MappedFiles.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QObject;
class QUrl;

namespace quilo {

// HTTP requests over QNetworkAccessManager.
//
// - Only HTTPS leaves the machine: plain HTTP is allowed to loopback addresses alone
//   (127.0.0.0/8, ::1, "localhost"), and a redirect is followed only to an address that would
//   be allowed as the first one. Anything else completes with a transport error before a
//   single byte is sent.
// - `timeoutSeconds` bounds the whole exchange, from `send` to the last byte of the answer
//   (a non-positive or non-finite value means the default 60 s).
// - The answer's body is read up to `maxBodyBytes`; a longer one is cut off and reported as a
//   transport error, so an answer of any size cannot exhaust memory.
// - An answer with a status code is a response (whatever the code); no answer, a broken one,
//   or a connection lost mid-answer is a transport error with Qt's description of it.
// - The completion runs exactly once, from the Qt event loop, never inside `send`. Requests
//   still running when the client is destroyed are aborted and their completions dropped.
//
// Main thread only; needs a running Qt event loop.
class QtHttpClient : public HttpClient {
public:
    static constexpr qint64 defaultMaxBodyBytes = 1024 * 1024;

    explicit QtHttpClient(qint64 maxBodyBytes = defaultMaxBodyBytes);
    ~QtHttpClient() override;
    QtHttpClient(const QtHttpClient&) = delete;
    QtHttpClient& operator=(const QtHttpClient&) = delete;

    // None when `url` may be requested, else why not (the transport error's text).
    static std::optional<QString> refusalFor(const QUrl& url);

    // HttpClient
    void send(const HttpRequest& request, std::function<void(const HttpResult&)> completion) override;

private:
    void completeLater(std::function<void(const HttpResult&)> completion, HttpResult result);
    QNetworkAccessManager& manager();
    void exchangeEnded();

    qint64 m_maxBodyBytes;
    // Made for a request and dropped a turn after the last one ends, with the memory its TLS
    // library brought in given back: a check a day should not keep several megabytes for good.
    std::unique_ptr<QNetworkAccessManager> m_manager;
    std::optional<MappedFiles> m_mappedBeforeTheFirstRequest;
    int m_inFlight = 0;
    // Declared last so that it goes first: no completion runs while the manager tears down.
    std::unique_ptr<QObject> m_context;
};

} // namespace quilo

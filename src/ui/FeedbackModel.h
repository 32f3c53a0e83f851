// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <string>

namespace quilo {

class HttpClient;

// The Feedback tab's form and its one request: composing → sending → thanked (or back to
// composing with an error line, the message kept). The state lives as long as the tab.
//
// The request: POST `apiBase` + "/api/feedback", "Content-Type: application/json", 60 s, the
// body {"message", "type", and "email" only when given}, message and address trimmed of white
// space and line breaks. Only status 200 is success; the answer's body is not read. A redirect
// is not followed: the message goes to the configured service or nowhere.
class FeedbackModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the preferences window")
    Q_PROPERTY(QString message READ message WRITE setMessage NOTIFY changed)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY changed)
    Q_PROPERTY(QString feedbackType READ feedbackType WRITE setFeedbackType NOTIFY changed)
    Q_PROPERTY(bool isSending READ isSending NOTIFY changed)
    Q_PROPERTY(bool sent READ sent NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
    Q_PROPERTY(bool canSend READ canSend NOTIFY changed)

public:
    // `apiBase`: the web service's origin without a trailing slash. `timeoutSeconds` bounds the
    // whole exchange.
    FeedbackModel(HttpClient& http, std::string apiBase, double timeoutSeconds = 60,
                  QObject* parent = nullptr);
    ~FeedbackModel() override;

    // The largest request body sent, in bytes; a longer message is refused, never cut.
    static constexpr std::size_t maxBodyBytes = 1024 * 1024;

    QString message() const { return m_message; }
    void setMessage(const QString& value);
    QString email() const { return m_email; }
    void setEmail(const QString& value);
    // "suggestion", "bug" or "other"; anything else is ignored.
    QString feedbackType() const { return m_type; }
    void setFeedbackType(const QString& value);
    bool isSending() const { return m_isSending; }
    bool sent() const { return m_sent; }
    QString errorMessage() const { return m_errorMessage; }
    // At least three characters once trimmed, and no request in flight.
    bool canSend() const;

    Q_INVOKABLE void send();
    Q_INVOKABLE void sendAnother();

    // The request body for these fields, or empty when it cannot be encoded (exposed for the
    // tests of the wire format).
    static std::string requestBody(const QString& message, const QString& type, const QString& email);

signals:
    void changed();

private:
    void fail(const QString& text);

    HttpClient& m_http;
    std::string m_apiBase;
    double m_timeoutSeconds;
    QString m_message;
    QString m_email;
    QString m_type = QStringLiteral("suggestion");
    bool m_isSending = false;
    bool m_sent = false;
    QString m_errorMessage;
    // Completions that arrive after the tab is gone find this expired.
    std::shared_ptr<FeedbackModel*> m_self;
};

} // namespace quilo

// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/FeedbackModel.h"

#include "platform/Platform.h"

#include <QTextBoundaryFinder>
#include <QUrl>

#include <nlohmann/json.hpp>

namespace quilo {
namespace {

const QString prepareFailed = QStringLiteral("Failed to prepare request");
const QString sendFailed = QStringLiteral("Failed to send. Please try again.");

// Whether `text` holds at least `wanted` user-perceived characters (an emoji with its skin tone
// counts once, as a person counts it). Stops counting there: this runs at every keystroke.
bool hasCharacters(const QString& text, int wanted)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (count < wanted && finder.toNextBoundary() > 0)
        ++count;
    return count >= wanted;
}

// Whether every surrogate stands in a pair: Qt would turn a lone one into U+FFFD on the way to
// UTF-8, changing the text without a word.
bool isWellFormed(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            return false;
    }
    return true;
}

} // namespace

FeedbackModel::FeedbackModel(HttpClient& http, std::string apiBase, double timeoutSeconds, QObject* parent)
    : QObject(parent), m_http(http), m_apiBase(std::move(apiBase)), m_timeoutSeconds(timeoutSeconds),
      m_self(std::make_shared<FeedbackModel*>(this))
{
}

FeedbackModel::~FeedbackModel() = default;

void FeedbackModel::setMessage(const QString& value)
{
    m_message = value;
    emit changed();
}

void FeedbackModel::setEmail(const QString& value)
{
    m_email = value;
    emit changed();
}

void FeedbackModel::setFeedbackType(const QString& value)
{
    if (value != QLatin1String("suggestion") && value != QLatin1String("bug") &&
        value != QLatin1String("other"))
        return;
    m_type = value;
    emit changed();
}

bool FeedbackModel::canSend() const
{
    return !m_isSending && hasCharacters(m_message.trimmed(), 3);
}

std::string FeedbackModel::requestBody(const QString& message, const QString& type, const QString& email)
{
    if (!isWellFormed(message) || !isWellFormed(email))
        return {};
    nlohmann::json body{{"message", message.trimmed().toStdString()}, {"type", type.toStdString()}};
    const QString address = email.trimmed();
    if (!address.isEmpty())
        body["email"] = address.toStdString();
    try {
        return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    } catch (const nlohmann::json::exception&) {
        return {};
    }
}

void FeedbackModel::fail(const QString& text)
{
    m_isSending = false;
    m_errorMessage = text;
    emit changed();
}

void FeedbackModel::send()
{
    if (!canSend())
        return;
    m_errorMessage.clear();
    m_isSending = true;
    emit changed();

    const std::string url = m_apiBase + "/api/feedback";
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    const std::string body = requestBody(m_message, m_type, m_email);
    if (!parsed.isValid() || parsed.host().isEmpty() || body.empty())
        return fail(prepareFailed);
    if (body.size() > maxBodyBytes)
        return fail(prepareFailed + QStringLiteral(": the message is longer than 1 MB."));

    HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.headers = {{"Content-Type", "application/json"}};
    request.body = body;
    request.timeoutSeconds = m_timeoutSeconds;
    request.followRedirects = false;
    std::weak_ptr<FeedbackModel*> self = m_self;
    m_http.send(request, [self](const HttpResult& result) {
        const auto alive = self.lock();
        if (!alive)
            return;
        FeedbackModel& model = **alive;
        if (result.transportError)
            return model.fail(QString::fromStdString(result.transportError->description));
        if (result.statusCode != 200)
            return model.fail(sendFailed);
        model.m_isSending = false;
        model.m_sent = true;
        emit model.changed();
    });
}

void FeedbackModel::sendAnother()
{
    m_sent = false;
    m_message.clear();
    emit changed();
}

} // namespace quilo

// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/KWinScript.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace quilo {
namespace {

const QString scriptingPath = QStringLiteral("/Scripting");
const QString scriptingInterface = QStringLiteral("org.kde.kwin.Scripting");

// How long KWin is given to drop a script it was asked to unload (it deletes it on its next
// turn) before a new one of the same name is loaded.
constexpr int releaseDelayMs = 500;

} // namespace

KWinScript::KWinScript(QDBusConnection connection, QString pluginName)
    : m_connection(std::move(connection)), m_pluginName(std::move(pluginName))
{
}

KWinScript::~KWinScript() = default;

void KWinScript::callScripting(const QString& method, const QVariantList& arguments,
                               std::function<void(const QDBusMessage& reply)> then)
{
    auto call = QDBusMessage::createMethodCall(QString::fromLatin1(serviceName), scriptingPath,
                                               scriptingInterface, method);
    call.setArguments(arguments);
    auto* watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(call), &m_context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &m_context,
                     [then = std::move(then)](QDBusPendingCallWatcher* self) {
                         self->deleteLater();
                         then(self->reply());
                     });
}

void KWinScript::load(const QString& path)
{
    m_path = path;
    m_asked = true;
    // Whatever answers (false: there was none), the old one is gone or going.
    callScripting(QStringLiteral("unloadScript"), {m_pluginName}, [this](const QDBusMessage& reply) {
        if (reply.type() == QDBusMessage::ErrorMessage) {
            fail(QStringLiteral("cannot reach KWin's scripting"), reply);
            return;
        }
        const bool hadOne = !reply.arguments().isEmpty() && reply.arguments().constFirst().toBool();
        if (hadOne)
            QTimer::singleShot(releaseDelayMs, &m_context, [this] { loadNow(false); });
        else
            loadNow(true);
    });
}

void KWinScript::loadNow(bool retry)
{
    callScripting(
        QStringLiteral("loadScript"), {m_path, m_pluginName}, [this, retry](const QDBusMessage& reply) {
            if (reply.type() == QDBusMessage::ErrorMessage || reply.signature() != QLatin1String("i")) {
                fail(QStringLiteral("KWin did not load the script"), reply);
                return;
            }
            const int id = reply.arguments().constFirst().toInt();
            if (id >= 0) {
                run(id);
            } else if (retry) {
                // Another Quilo's script is still there (it was loaded while we asked).
                QTimer::singleShot(releaseDelayMs, &m_context, [this] { loadNow(false); });
            } else {
                std::fprintf(stderr,
                             "quilo: KWin keeps another script named %s; breaks are not held back for "
                             "meetings\n",
                             qPrintable(m_pluginName));
            }
        });
}

void KWinScript::run(int id)
{
    auto call = QDBusMessage::createMethodCall(
        QString::fromLatin1(serviceName), scriptingPath + QStringLiteral("/Script") + QString::number(id),
        QStringLiteral("org.kde.kwin.Script"), QStringLiteral("run"));
    auto* watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(call), &m_context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &m_context,
                     [this](QDBusPendingCallWatcher* self) {
                         self->deleteLater();
                         if (self->isError())
                             fail(QStringLiteral("KWin did not run the script"), self->reply());
                     });
}

void KWinScript::fail(const QString& what, const QDBusMessage& reply)
{
    std::fprintf(stderr, "quilo: %s (%s); breaks are not held back for meetings\n", qPrintable(what),
                 reply.type() == QDBusMessage::ErrorMessage ? qPrintable(reply.errorMessage())
                                                            : "an answer of another type");
}

void KWinScript::unload()
{
    if (!m_asked)
        return;
    m_asked = false;
    auto call = QDBusMessage::createMethodCall(QString::fromLatin1(serviceName), scriptingPath,
                                               scriptingInterface, QStringLiteral("unloadScript"));
    call << m_pluginName;
    m_connection.call(call, QDBus::Block, unloadTimeoutMs);
}

} // namespace quilo

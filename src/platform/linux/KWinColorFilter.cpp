// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/KWinColorFilter.h"

#include "platform/linux/KConfigText.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cstdio>

namespace quilo {
namespace {

const QString effectGroup = QStringLiteral("Effect-colorblindnesscorrection");
const QString effectsPath = QStringLiteral("/Effects");
const QString effectsInterface = QStringLiteral("org.kde.kwin.Effects");
const QString kwinService = QStringLiteral("org.kde.KWin");

bool isTrueReply(const QDBusMessage& reply)
{
    return reply.type() == QDBusMessage::ReplyMessage && reply.signature() == QLatin1String("b") &&
           reply.arguments().constFirst().toBool();
}

} // namespace

KWinColorFilter::KWinColorFilter(QDBusConnection connection, QString configPath)
    : m_connection(std::move(connection)), m_path(std::move(configPath))
{
    if (m_path.isEmpty())
        m_path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                 QStringLiteral("/kwinrc");
    m_savedPath = QFileInfo(m_path).absolutePath() + QStringLiteral("/quilo/kwin-color-correction.saved");
    const QString name = QString::fromLatin1(effectName);
    const QDBusMessage supported =
        callNow(effectsPath, effectsInterface, QStringLiteral("isEffectSupported"), {name});
    if (supported.type() != QDBusMessage::ReplyMessage) {
        m_unavailable = QStringLiteral("KWin does not answer");
        return;
    }
    if (!isTrueReply(supported)) {
        m_unavailable = QStringLiteral("KWin's color correction needs OpenGL compositing");
        return;
    }
    // "KWin version: 6.3.4" on a line of its own.
    const QDBusMessage information = callNow(QStringLiteral("/KWin"), QStringLiteral("org.kde.KWin"),
                                             QStringLiteral("supportInformation"), {});
    const QString text = information.type() == QDBusMessage::ReplyMessage && information.signature() == u"s"
                             ? information.arguments().constFirst().toString()
                             : QString();
    static const QRegularExpression versionLine(QStringLiteral("^KWin version: (\\d+)\\.(\\d+)"),
                                                QRegularExpression::MultilineOption);
    const auto match = versionLine.match(text);
    const int major = match.hasMatch() ? match.captured(1).toInt() : 0;
    const int minor = match.hasMatch() ? match.captured(2).toInt() : 0;
    if (major < firstMajor || (major == firstMajor && minor < firstMinor)) {
        m_unavailable = QStringLiteral("needs Plasma %1.%2 or later").arg(firstMajor).arg(firstMinor);
        return;
    }
    m_enabled = isTrueReply(callNow(effectsPath, effectsInterface, QStringLiteral("isEffectLoaded"), {name}));
    const std::optional<KConfigText> config = KConfigText::read(m_path);
    const auto mode = config ? config->value(effectGroup, QStringLiteral("Mode")) : std::nullopt;
    m_type = mode == QString::number(monochromeMode) ? ColorFilterType::grayscale : ColorFilterType::other;
    // A Quilo that did not quit left monochrome on: what was there before it is still to come back.
    m_before = saved(m_enabled && m_type == ColorFilterType::grayscale);
}

std::optional<KWinColorFilter::Before> KWinColorFilter::saved(bool stillMonochrome) const
{
    const std::optional<KConfigText> file = KConfigText::read(m_savedPath);
    if (!file || !file->value(effectGroup, QStringLiteral("Recorded")))
        return std::nullopt;
    if (!stillMonochrome) {
        QFile::remove(m_savedPath);
        return std::nullopt;
    }
    return Before{
        file->value(effectGroup, QStringLiteral("Mode")),
        file->value(effectGroup, QStringLiteral("Intensity")),
        KConfigText::isTrue(file->value(effectGroup, QStringLiteral("Loaded")).value_or(QString()))};
}

void KWinColorFilter::save(const Before& before) const
{
    KConfigText file;
    file.set(effectGroup, QStringLiteral("Recorded"), QStringLiteral("true"));
    file.set(effectGroup, QStringLiteral("Mode"), before.mode);
    file.set(effectGroup, QStringLiteral("Intensity"), before.intensity);
    file.set(effectGroup, QStringLiteral("Loaded"),
             before.loaded ? QStringLiteral("true") : QStringLiteral("false"));
    if (!file.write(m_savedPath))
        std::fprintf(stderr, "quilo: cannot keep the color correction's settings in %s\n",
                     qPrintable(m_savedPath));
}

KWinColorFilter::~KWinColorFilter() = default;

QDBusMessage KWinColorFilter::callNow(const QString& path, const QString& interface, const QString& method,
                                      const QVariantList& arguments) const
{
    auto call = QDBusMessage::createMethodCall(kwinService, path, interface, method);
    call.setArguments(arguments);
    return m_connection.call(call, QDBus::BlockWithGui, callTimeoutMs);
}

void KWinColorFilter::callLater(const QString& method)
{
    auto call = QDBusMessage::createMethodCall(kwinService, effectsPath, effectsInterface, method);
    call << QString::fromLatin1(effectName);
    auto* watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(call), &m_context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &m_context,
                     [method](QDBusPendingCallWatcher* self) {
                         self->deleteLater();
                         if (self->isError())
                             std::fprintf(stderr, "quilo: KWin did not %s its color correction: %s\n",
                                          qPrintable(method), qPrintable(self->error().message()));
                     });
}

bool KWinColorFilter::writeSettings(const std::optional<QString>& mode,
                                    const std::optional<QString>& intensity)
{
    std::optional<KConfigText> config = KConfigText::read(m_path);
    if (!config)
        return false;
    config->set(effectGroup, QStringLiteral("Mode"), mode);
    config->set(effectGroup, QStringLiteral("Intensity"), intensity);
    if (!config->write(m_path))
        return false;
    KConfigText::announce(m_connection, m_path, effectGroup,
                          {QStringLiteral("Mode"), QStringLiteral("Intensity")});
    return true;
}

void KWinColorFilter::setFilterType(ColorFilterType type)
{
    if (!isAvailable() || type == m_type)
        return;
    m_type = type;
    // Only grayscale is Quilo's to set; another type is whatever the user configured.
    if (m_enabled && type == ColorFilterType::grayscale)
        setEnabled(true);
}

void KWinColorFilter::setEnabled(bool enabled)
{
    if (!isAvailable())
        return;
    if (enabled) {
        if (m_type != ColorFilterType::grayscale || (m_enabled && m_before))
            return;
        const std::optional<KConfigText> config = KConfigText::read(m_path);
        if (!config)
            return;
        const Before before{config->value(effectGroup, QStringLiteral("Mode")),
                            config->value(effectGroup, QStringLiteral("Intensity")), m_enabled};
        if (!writeSettings(QString::number(monochromeMode), QStringLiteral("1"))) {
            std::fprintf(stderr, "quilo: cannot write KWin's configuration (%s); Eye Relief stays off\n",
                         qPrintable(m_path));
            return;
        }
        m_before = before;
        save(before);
        if (!m_enabled)
            callLater(QStringLiteral("loadEffect"));
        callLater(QStringLiteral("reconfigureEffect"));
        m_enabled = true;
        return;
    }
    if (!m_enabled)
        return;
    const std::optional<Before> before = std::exchange(m_before, std::nullopt);
    if (before)
        writeSettings(before->mode, before->intensity);
    QFile::remove(m_savedPath);
    // A correction of the user's own comes back; monochrome, Quilo's or the user's, goes.
    if (before && before->loaded && before->mode != QString::number(monochromeMode)) {
        callLater(QStringLiteral("reconfigureEffect"));
        m_type = ColorFilterType::other;
        return;
    }
    callLater(QStringLiteral("unloadEffect"));
    m_enabled = false;
}

} // namespace quilo

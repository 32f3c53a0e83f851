// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/KConfigText.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>

namespace quilo {
namespace {

// The key of a `Key=value` or `Key[$i]=value` line, without its markers; empty for any other line.
QString keyOf(const QString& line)
{
    const qsizetype equals = line.indexOf(u'=');
    if (equals <= 0 || line.startsWith(u'#'))
        return {};
    QString key = line.left(equals).trimmed();
    if (const qsizetype bracket = key.indexOf(u'['); bracket > 0)
        key.truncate(bracket);
    return key;
}

QString valueOf(const QString& line)
{
    return line.mid(line.indexOf(u'=') + 1).trimmed();
}

using ChangedKeys = QHash<QString, QByteArrayList>;

} // namespace

std::optional<KConfigText> KConfigText::read(const QString& path)
{
    KConfigText config;
    QFile file(path);
    if (!file.exists())
        return config;
    if (file.size() > largestFile || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QString text = QString::fromUtf8(file.readAll());
    if (text.endsWith(u'\n'))
        text.chop(1);
    if (!text.isEmpty())
        config.m_lines = text.split(u'\n');
    return config;
}

bool KConfigText::isTrue(const QString& value)
{
    const QString v = value.trimmed().toLower();
    return v == u"true" || v == u"on" || v == u"yes" || v == u"1";
}

// The range [begin, end) of the group's lines after its header; begin = -1 when it is absent.
std::pair<qsizetype, qsizetype> KConfigText::groupRange(const QString& group) const
{
    const QString header = u'[' + group + u']';
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].trimmed() != header)
            continue;
        qsizetype end = i + 1;
        while (end < m_lines.size() && !m_lines[end].trimmed().startsWith(u'['))
            ++end;
        return {i + 1, end};
    }
    return {-1, -1};
}

std::optional<QString> KConfigText::value(const QString& group, const QString& key) const
{
    const auto [begin, end] = groupRange(group);
    std::optional<QString> found;
    for (qsizetype i = begin; begin >= 0 && i < end; ++i) {
        if (keyOf(m_lines[i]) == key)
            found = valueOf(m_lines[i]);
    }
    return found;
}

bool KConfigText::isLocked(const QString& group, const QString& key) const
{
    const auto [begin, end] = groupRange(group);
    for (qsizetype i = begin; begin >= 0 && i < end; ++i) {
        if (keyOf(m_lines[i]) == key &&
            m_lines[i].left(m_lines[i].indexOf(u'=')).contains(QStringLiteral("[$i]")))
            return true;
    }
    return false;
}

void KConfigText::set(const QString& group, const QString& key, const std::optional<QString>& value)
{
    auto [begin, end] = groupRange(group);
    if (begin < 0) {
        if (!value)
            return;
        if (!m_lines.isEmpty() && !m_lines.back().trimmed().isEmpty())
            m_lines << QString();
        m_lines << u'[' + group + u']';
        begin = end = m_lines.size();
    }
    for (qsizetype i = begin; i < end; ++i) {
        if (keyOf(m_lines[i]) != key)
            continue;
        if (value)
            m_lines[i] = key + u'=' + *value;
        else
            m_lines.removeAt(i);
        return;
    }
    if (!value)
        return;
    // After the group's last key, before the blank lines that end it.
    qsizetype insertAt = end;
    while (insertAt > begin && m_lines[insertAt - 1].trimmed().isEmpty())
        --insertAt;
    m_lines.insert(insertAt, key + u'=' + *value);
}

bool KConfigText::write(const QString& path) const
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(m_lines.join(u'\n').toUtf8() + '\n');
    return file.commit();
}

void KConfigText::announce(QDBusConnection& connection, const QString& path, const QString& group,
                           const QStringList& keys)
{
    static const bool registered = [] {
        qDBusRegisterMetaType<QByteArrayList>();
        qDBusRegisterMetaType<ChangedKeys>();
        return true;
    }();
    (void)registered;
    QDBusMessage signal =
        QDBusMessage::createSignal(u'/' + QFileInfo(path).fileName(),
                                   QStringLiteral("org.kde.kconfig.notify"), QStringLiteral("ConfigChanged"));
    QByteArrayList names;
    for (const QString& key : keys)
        names << key.toLatin1();
    signal << QVariant::fromValue(ChangedKeys{{group, names}});
    connection.send(signal);
}

} // namespace quilo

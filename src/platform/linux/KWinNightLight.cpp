// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/KWinNightLight.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>

namespace quilo {
namespace {

using ChangedKeys = QHash<QString, QByteArrayList>;

constexpr qint64 largestConfig = 1 << 20;
const QStringList ourKeys{QStringLiteral("Active"), QStringLiteral("Mode"),
                          QStringLiteral("NightTemperature")};

// KConfig's spelling of true.
bool isTrue(const QString& value)
{
    const QString v = value.trimmed().toLower();
    return v == u"true" || v == u"on" || v == u"yes" || v == u"1";
}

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

struct Config {
    QStringList lines; // without their line ends
    bool readable = true;
};

Config readConfig(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return {};
    if (file.size() > largestConfig || !file.open(QIODevice::ReadOnly))
        return {{}, false};
    QString text = QString::fromUtf8(file.readAll());
    if (text.endsWith(u'\n'))
        text.chop(1);
    return {text.isEmpty() ? QStringList{} : text.split(u'\n'), true};
}

// The range [begin, end) of the group's lines after its header; begin = -1 when it is absent.
std::pair<qsizetype, qsizetype> groupRange(const QStringList& lines, const QString& name)
{
    const QString header = u'[' + name + u']';
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].trimmed() != header)
            continue;
        qsizetype end = i + 1;
        while (end < lines.size() && !lines[end].trimmed().startsWith(u'['))
            ++end;
        return {i + 1, end};
    }
    return {-1, -1};
}

} // namespace

KWinNightLight::KWinNightLight(QDBusConnection connection, QString configPath)
    : m_connection(std::move(connection)), m_path(std::move(configPath))
{
    if (m_path.isEmpty())
        m_path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                 QStringLiteral("/kwinrc");
    qDBusRegisterMetaType<QByteArrayList>();
    qDBusRegisterMetaType<ChangedKeys>();
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(debounceMs);
    QObject::connect(&m_debounce, &QTimer::timeout, [this] { write(); });
}

KWinNightLight::~KWinNightLight() = default;

void KWinNightLight::setTemperature(long long kelvin)
{
    m_pending = static_cast<int>(std::clamp<long long>(kelvin, lowestKelvin, highestKelvin));
    if (!m_debounce.isActive())
        m_debounce.start();
}

void KWinNightLight::flush()
{
    if (m_debounce.isActive()) {
        m_debounce.stop();
        write();
    }
}

void KWinNightLight::write()
{
    if (!m_pending || m_pending == m_written)
        return;
    const Config config = readConfig(m_path);
    if (!config.readable)
        return;
    const auto [begin, end] = groupRange(config.lines, QString::fromLatin1(group));
    QStringList original;
    bool active = false;
    bool constant = false;
    bool locked = false;
    QStringList seen;
    for (qsizetype i = begin; begin >= 0 && i < end; ++i) {
        const QString key = keyOf(config.lines[i]);
        if (!ourKeys.contains(key))
            continue;
        locked = locked || config.lines[i].contains(QStringLiteral("[$i]"));
        seen << key;
        if (key == u"Active")
            active = isTrue(valueOf(config.lines[i]));
        if (key == u"Mode")
            constant = valueOf(config.lines[i]) == u"Constant";
    }
    // Plasma's own schedule (unless the user lets Quilo take it over) or an administrator's lock
    // keeps Night Light; Quilo's own constant temperature from an earlier run does not.
    if ((active && !constant && !m_takeOver) || locked) {
        if (!m_leftToPlasma)
            std::fprintf(stderr, locked ? "quilo: Night Light's settings are locked; Quilo leaves the colour "
                                          "temperature to Plasma\n"
                                        : "quilo: Plasma's own Night Light schedule is on; Quilo leaves the "
                                          "colour temperature to it (switch Night Light off in Plasma's "
                                          "settings, or let Quilo take over Plasma's schedule in Quilo's "
                                          "Color settings)\n");
        m_leftToPlasma = true;
        return;
    }
    m_leftToPlasma = false;
    if (!m_original) {
        QStringList values;
        for (const QString& key : ourKeys) {
            QString value;
            for (qsizetype i = begin; begin >= 0 && i < end; ++i) {
                if (keyOf(config.lines[i]) == key)
                    value = valueOf(config.lines[i]);
            }
            values << (seen.contains(key) ? value : QString());
        }
        m_original = std::optional<QStringList>(values);
    }
    if (replaceGroup(ourKeys,
                     {QStringLiteral("true"), QStringLiteral("Constant"), QString::number(*m_pending)})) {
        m_written = m_pending;
        announce();
    }
}

void KWinNightLight::setTakeOverSchedule(bool takeOver)
{
    if (takeOver == m_takeOver)
        return;
    m_takeOver = takeOver;
    if (takeOver) {
        m_debounce.stop();
        write();
        return;
    }
    // A schedule Quilo replaced goes back at once; its own constant temperature stays.
    const bool replacedSchedule = m_original && m_original->has_value() && isTrue((**m_original)[0]) &&
                                  (**m_original)[1] != u"Constant";
    if (replacedSchedule) {
        restore();
        m_leftToPlasma = true;
    }
}

void KWinNightLight::restore()
{
    m_debounce.stop();
    if (!m_original || !m_original->has_value() || !m_written)
        return;
    // Only while the group still holds Quilo's temperature: a schedule the user set meanwhile stays.
    const Config config = readConfig(m_path);
    const auto [begin, end] = groupRange(config.lines, QString::fromLatin1(group));
    bool ours = begin >= 0;
    for (qsizetype i = begin; ours && i < end; ++i) {
        const QString key = keyOf(config.lines[i]);
        if ((key == u"Mode" && valueOf(config.lines[i]) != u"Constant") ||
            (key == u"NightTemperature" && valueOf(config.lines[i]) != QString::number(*m_written)))
            ours = false;
    }
    if (ours && replaceGroup(ourKeys, **m_original))
        announce();
    m_original.reset();
    m_written.reset();
}

// Sets each key of the group to its value (a null value removes the key), keeping every other
// line as it is; adds the group at the end when there is none.
bool KWinNightLight::replaceGroup(const QStringList& keys, const QStringList& values)
{
    Config config = readConfig(m_path);
    if (!config.readable)
        return false;
    auto [begin, end] = groupRange(config.lines, QString::fromLatin1(group));
    if (begin < 0) {
        if (!config.lines.isEmpty() && !config.lines.back().trimmed().isEmpty())
            config.lines << QString();
        config.lines << u'[' + QString::fromLatin1(group) + u']';
        begin = end = config.lines.size();
    }
    QStringList body = config.lines.mid(begin, end - begin);
    for (qsizetype k = 0; k < keys.size(); ++k) {
        const auto at = std::find_if(body.begin(), body.end(),
                                     [&](const QString& line) { return keyOf(line) == keys[k]; });
        if (values[k].isNull()) {
            if (at != body.end())
                body.erase(at);
        } else if (at != body.end()) {
            *at = keys[k] + u'=' + values[k];
        } else {
            // After the group's last key, before the blank lines that end it.
            qsizetype insertAt = body.size();
            while (insertAt > 0 && body[insertAt - 1].trimmed().isEmpty())
                --insertAt;
            body.insert(insertAt, keys[k] + u'=' + values[k]);
        }
    }
    config.lines = config.lines.mid(0, begin) + body + config.lines.mid(end);

    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(config.lines.join(u'\n').toUtf8() + '\n');
    return file.commit();
}

// KWin's configuration watcher rereads the groups this signal names.
void KWinNightLight::announce()
{
    QDBusMessage signal =
        QDBusMessage::createSignal(u'/' + QFileInfo(m_path).fileName(),
                                   QStringLiteral("org.kde.kconfig.notify"), QStringLiteral("ConfigChanged"));
    ChangedKeys changed;
    QByteArrayList names;
    for (const QString& key : ourKeys)
        names << key.toLatin1();
    changed.insert(QString::fromLatin1(group), names);
    signal << QVariant::fromValue(changed);
    m_connection.send(signal);
}

} // namespace quilo

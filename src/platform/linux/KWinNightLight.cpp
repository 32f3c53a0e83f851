// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/KWinNightLight.h"

#include "platform/linux/KConfigText.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>

namespace quilo {
namespace {

using ChangedKeys = QHash<QString, QByteArrayList>;

const QString nightColor = QStringLiteral("NightColor");
const QStringList ourKeys{QStringLiteral("Active"), QStringLiteral("Mode"),
                          QStringLiteral("NightTemperature")};

} // namespace

KWinNightLight::KWinNightLight(QDBusConnection connection, QString configPath)
    : m_connection(std::move(connection)), m_path(std::move(configPath))
{
    if (m_path.isEmpty())
        m_path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                 QStringLiteral("/kwinrc");
    m_savedPath = QFileInfo(m_path).absolutePath() + QStringLiteral("/quilo/kwin-night-light.saved");
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(debounceMs);
    QObject::connect(&m_debounce, &QTimer::timeout, this, [this] { write(); });
    qDBusRegisterMetaType<QByteArrayList>();
    qDBusRegisterMetaType<ChangedKeys>();
    m_connection.connect(QString(), u'/' + QFileInfo(m_path).fileName(),
                         QStringLiteral("org.kde.kconfig.notify"), QStringLiteral("ConfigChanged"), this,
                         SLOT(configChanged(QDBusMessage)));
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
    std::optional<KConfigText> config = KConfigText::read(m_path);
    if (!config)
        return;
    const bool active =
        KConfigText::isTrue(config->value(nightColor, QStringLiteral("Active")).value_or(QString()));
    const bool constant = config->value(nightColor, QStringLiteral("Mode")) == u"Constant";
    const bool locked =
        std::ranges::any_of(ourKeys, [&](const QString& key) { return config->isLocked(nightColor, key); });
    // Plasma's own schedule (unless the user lets Quilo take it over) or an administrator's lock
    // keeps Night Light; Quilo's own constant temperature from an earlier run does not.
    if ((active && !constant && !m_takeOver) || locked) {
        if (!m_leftToPlasma.get())
            std::fprintf(stderr, locked ? "quilo: Night Light's settings are locked; Quilo leaves the colour "
                                          "temperature to Plasma\n"
                                        : "quilo: Plasma's own Night Light schedule is on; Quilo leaves the "
                                          "colour temperature to it (switch Night Light off in Plasma's "
                                          "settings, or let Quilo take over Plasma's schedule in Quilo's "
                                          "Color settings)\n");
        setLeftToPlasma(true);
        return;
    }
    setLeftToPlasma(false);
    if (!m_original) {
        m_original = savedOriginal(active && constant);
        if (!m_original) {
            m_original.emplace();
            for (const QString& key : ourKeys)
                m_original->push_back(config->value(nightColor, key));
            save(*m_original);
        }
    }
    config->set(nightColor, QStringLiteral("Active"), QStringLiteral("true"));
    config->set(nightColor, QStringLiteral("Mode"), QStringLiteral("Constant"));
    config->set(nightColor, QStringLiteral("NightTemperature"), QString::number(*m_pending));
    if (config->write(m_path)) {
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
    const bool replacedSchedule = m_original && KConfigText::isTrue((*m_original)[0].value_or(QString())) &&
                                  (*m_original)[1] != u"Constant";
    if (replacedSchedule) {
        restore();
        setLeftToPlasma(true);
    }
}

void KWinNightLight::restore()
{
    m_debounce.stop();
    std::optional<KConfigText> config = KConfigText::read(m_path);
    // Only while the group still holds Quilo's temperature: a schedule the user set meanwhile stays.
    if (m_original && m_written && config && config->value(nightColor, QStringLiteral("Active")) &&
        config->value(nightColor, QStringLiteral("Mode")).value_or(QStringLiteral("Constant")) ==
            u"Constant" &&
        config->value(nightColor, QStringLiteral("NightTemperature")).value_or(QString::number(*m_written)) ==
            QString::number(*m_written)) {
        for (qsizetype k = 0; k < ourKeys.size(); ++k)
            config->set(nightColor, ourKeys[k], (*m_original)[k]);
        if (config->write(m_path))
            announce();
    }
    m_original.reset();
    m_written.reset();
    QFile::remove(m_savedPath);
}

// Someone else changed the configuration (Plasma's settings, another program): when Night Light's
// group is among the changes, who is in charge is found again, and a temperature Quilo may set
// is written again.
void KWinNightLight::configChanged(const QDBusMessage& message)
{
    if (message.service() == m_connection.baseService() || message.signature() != QLatin1String("a{saay}"))
        return;
    const ChangedKeys changed = qdbus_cast<ChangedKeys>(message.arguments().constFirst());
    if (!changed.contains(nightColor))
        return;
    // Night Light the user set meanwhile is what a quit puts back from now on.
    const std::optional<KConfigText> config = KConfigText::read(m_path);
    const bool stillQuilos =
        config && m_written &&
        KConfigText::isTrue(config->value(nightColor, QStringLiteral("Active")).value_or(QString())) &&
        config->value(nightColor, QStringLiteral("Mode")) == u"Constant" &&
        config->value(nightColor, QStringLiteral("NightTemperature")) == QString::number(*m_written);
    if (!stillQuilos) {
        m_original.reset();
        QFile::remove(m_savedPath);
    }
    m_written.reset();
    if (m_pending) {
        m_debounce.stop();
        write();
    }
}

void KWinNightLight::setLeftToPlasma(bool left)
{
    if (left != m_leftToPlasma.get())
        m_leftToPlasma = left;
}

// What an earlier Quilo recorded before its first write, when it did not quit and the group
// still holds a constant temperature (its own); a group the user changed since is theirs.
std::optional<KWinNightLight::Original> KWinNightLight::savedOriginal(bool stillQuilos) const
{
    const std::optional<KConfigText> saved = KConfigText::read(m_savedPath);
    if (!saved || !saved->value(nightColor, QStringLiteral("Recorded")))
        return std::nullopt;
    if (!stillQuilos) {
        QFile::remove(m_savedPath);
        return std::nullopt;
    }
    Original original;
    for (const QString& key : ourKeys)
        original.push_back(saved->value(nightColor, key));
    return original;
}

void KWinNightLight::save(const Original& original) const
{
    KConfigText saved;
    saved.set(nightColor, QStringLiteral("Recorded"), QStringLiteral("true"));
    for (qsizetype k = 0; k < ourKeys.size(); ++k)
        saved.set(nightColor, ourKeys[k], original[k]);
    if (!saved.write(m_savedPath))
        std::fprintf(stderr,
                     "quilo: cannot keep Night Light's settings in %s; a Quilo that does not quit "
                     "cleanly leaves its own temperature there\n",
                     qPrintable(m_savedPath));
}

void KWinNightLight::announce()
{
    KConfigText::announce(m_connection, m_path, nightColor, ourKeys);
}

} // namespace quilo

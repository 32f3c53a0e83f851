// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/XdgAutostart.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace quilo {
namespace {

// No desktop entry of ours comes near this; a bigger file is read only this far.
constexpr qint64 maxEntryBytes = 256 * 1024;

// Keeps one desktop entry in the autostart folder and reads the login-item state back from its
// text. The constructor settles the executable and the paths; status, register and unregister then
// work from those fields and cache nothing, so they can be called in any order. Registering passes
// the executable through execValue into a fixed entry, while status parses whatever is on disk,
// since another program may have edited it. Failures travel as a PlatformError holding a text and
// the code 0.
QString configHomeFromEnvironment()
{
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative value counts as unset, because it would tie the entry's place to the working
    // directory.
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return xdg;
    return QDir::homePath() + QStringLiteral("/.config");
}

// Not the opposite of isFalse: a value such as "yes" is neither, so in status() it switches
// nothing off.
bool isTrue(const QString& value)
{
    return value.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0 || value == QStringLiteral("1");
}

bool isFalse(const QString& value)
{
    return value.compare(QStringLiteral("false"), Qt::CaseInsensitive) == 0 || value == QStringLiteral("0");
}

// Covers 0x00 to 0x1f and 0x7f; letters outside ASCII pass.
bool hasControlCharacter(const QString& text)
{
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

PlatformError error(const QString& text)
{
    return PlatformError{text.toStdString(), 0};
}

} // namespace

XdgAutostart::XdgAutostart(QString executable, QString configHome)
    : m_executable(executable.isEmpty() ? defaultExecutable() : std::move(executable))
{
    if (configHome.isEmpty())
        configHome = configHomeFromEnvironment();
    m_directory = configHome + QStringLiteral("/autostart");
    m_filePath = m_directory + QStringLiteral("/quilo.desktop");
}

// When the /proc link cannot be resolved the result is empty, which registerLoginItem later
// refuses as not absolute.
QString XdgAutostart::defaultExecutable()
{
    if (QCoreApplication::instance()) {
        const QString path = QCoreApplication::applicationFilePath();
        if (!path.isEmpty())
            return path;
    }
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

// Works in three passes whose order matters: quote, double the percent signs, then double every
// backslash, including those the quoting added. The path /a$b becomes "/a\$b" and ends as
// "/a\\$b"; a single backslash in the path ends as four.
QString XdgAutostart::execValue(const QString& executable)
{
    // The characters after which a desktop-entry Exec argument must be quoted.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    // An empty path is quoted too, so that it stays an argument of its own instead of vanishing.
    const bool needsQuotes =
        executable.isEmpty() ||
        std::any_of(executable.begin(), executable.end(), [](QChar c) { return reserved.contains(c); });
    QString argument;
    if (needsQuotes) {
        // Inside double quotes, `"`, backtick, `$` and `\` are escaped with a backslash.
        argument += QLatin1Char('"');
        for (QChar c : executable) {
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
                c == QLatin1Char('\\'))
                argument += QLatin1Char('\\');
            argument += c;
        }
        argument += QLatin1Char('"');
    } else {
        argument = executable;
    }
    // A literal percent sign would start a field code.
    argument.replace(QStringLiteral("%"), QStringLiteral("%%"));
    // The value is also a desktop-entry string, whose own escaping is undone first when the
    // entry is read: every backslash is written twice.
    argument.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
    return argument;
}

LoginItemStatus XdgAutostart::status() const
{
    QFile file(m_filePath);
    // The isFile test turns away a folder of that name and a dangling symlink.
    if (!QFileInfo(m_filePath).isFile() || !file.open(QIODevice::ReadOnly))
        return LoginItemStatus::notRegistered;
    const QString text = QString::fromUtf8(file.read(maxEntryBytes));

    bool inMainGroup = false;
    bool hidden = false;
    bool disabled = false;
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        // Trimming also drops the carriage return of a file saved with CRLF line ends.
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // Keys in other groups, such as those of desktop actions, must not switch the entry
            // off.
            inMainGroup = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (!inMainGroup || equals < 0)
            continue;
        const QStringView key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed().toString();
        // A later line for the same key overrides an earlier one.
        if (key == QStringLiteral("Hidden"))
            hidden = isTrue(value);
        else if (key == QStringLiteral("X-GNOME-Autostart-enabled"))
            disabled = isFalse(value);
    }
    // An entry with neither key counts as enabled.
    return hidden || disabled ? LoginItemStatus::notRegistered : LoginItemStatus::enabled;
}

// Both path checks come before any disk access, so a refused path leaves an existing entry as it
// was.
std::optional<PlatformError> XdgAutostart::registerLoginItem()
{
    if (!QDir::isAbsolutePath(m_executable))
        return error(QStringLiteral("The application's path is not absolute: ") + m_executable);
    // Exec cannot carry a line break or other control characters through every session manager.
    if (hasControlCharacter(m_executable))
        return error(QStringLiteral("The application's path contains control characters"));
    if (!QDir().mkpath(m_directory))
        return error(QStringLiteral("Could not create the folder ") + m_directory);

    // One arg() call does not search the text it inserts, so percent signs in the escaped path
    // stay as execValue wrote them.
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Quilo\n"
                                         "Comment=Screen dimming, warmth and break reminders\n"
                                         "Exec=%1\n"
                                         "Icon=app.quilo.Quilo\n"
                                         "Terminal=false\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                              .arg(execValue(m_executable));
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly))
        return error(QStringLiteral("Could not write ") + m_filePath + QStringLiteral(": ") +
                     file.errorString());
    const QByteArray bytes = entry.toUtf8();
    // The old entry is replaced only in commit(). After a short write commit() is skipped, and
    // QSaveFile discards its temporary file when it goes out of scope.
    if (file.write(bytes) != bytes.size() || !file.commit())
        return error(QStringLiteral("Could not write ") + m_filePath + QStringLiteral(": ") +
                     file.errorString());
    return std::nullopt;
}

std::optional<PlatformError> XdgAutostart::unregisterLoginItem()
{
    const QFileInfo info(m_filePath);
    // A dangling symlink does not "exist" but still has to go.
    if (!info.exists() && !info.isSymLink())
        return std::nullopt;
    // Removing a symlink deletes the link itself and leaves its target alone.
    QFile file(m_filePath);
    if (!file.remove())
        return error(QStringLiteral("Could not remove ") + m_filePath + QStringLiteral(": ") +
                     file.errorString());
    return std::nullopt;
}

} // namespace quilo

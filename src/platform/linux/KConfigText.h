// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QString>
#include <QStringList>

#include <optional>

namespace quilo {

// The text of a KConfig file (KWin's kwinrc), read and changed line by line, so that every other
// group, key, comment and KConfig marker stays exactly as it was (KConfig itself is not
// available for Qt 6 on Debian 12, and a generic INI writer would rewrite the markers and every
// other group). Written back atomically.
class KConfigText {
public:
    static constexpr qint64 largestFile = 1 << 20;

    // The file's lines; empty when there is no file. None when it cannot be read or is larger
    // than `largestFile`, so that nothing is written over what could not be read.
    static std::optional<KConfigText> read(const QString& path);

    // The value of `key` in `group` (the last one when repeated); none when absent.
    std::optional<QString> value(const QString& group, const QString& key) const;
    // Whether the key carries KConfig's lock marker (`Key[$i]=`), set by an administrator.
    bool isLocked(const QString& group, const QString& key) const;
    // Sets the key (none removes it), in place when present, else after the group's last key;
    // adds the group at the end when there is none.
    void set(const QString& group, const QString& key, const std::optional<QString>& value);
    // Replaces the file with these lines, atomically; false when that failed.
    bool write(const QString& path) const;

    // Tells KConfig's watchers (KWin's) that these keys of the file at `path` changed: the
    // `org.kde.kconfig.notify` `ConfigChanged` signal on /<file name>, of exactly KConfig's type
    // `a{saay}`, after which they reread the groups it names.
    static void announce(QDBusConnection& connection, const QString& path, const QString& group,
                         const QStringList& keys);

    // KConfig's spelling of true.
    static bool isTrue(const QString& value);

private:
    std::pair<qsizetype, qsizetype> groupRange(const QString& group) const;

    QStringList m_lines; // without their line ends
};

} // namespace quilo

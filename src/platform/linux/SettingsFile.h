// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/DefaultsDomain.h"
#include "base/RunLoop.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVariant>

#include <functional>

namespace quilo {

// The settings file behind the user-defaults domain: INI as QSettings writes it, every setting a
// top-level key named after it. Plain values come back as text ("true", "0.75", "20") and the
// domain's typed readers convert them, so a hand-edited `breakIntervalMinutes=25` or
// `grayscaleEnabled=YES` loads like a value Quilo wrote; data values are QSettings byte arrays.
//
// Memory is authoritative: every change is in memory at once, and the whole set of values is
// written to the file within `writeDelay` seconds of the first unsaved change (the timer is not
// restarted by later changes, so a slider being dragged still reaches the disk every second), at
// `synchronize()` and at destruction. Each write produces a complete new file that replaces the
// old one by rename, so a crash or power loss mid-write leaves the previous file.
//
// A file that is damaged (QSettings reports an error, or the text holds lines QSettings would
// silently drop) loads only the values that did parse under keys the application knows (see
// `KnownKeys`): whatever else such a file holds is junk that must not become settings. A file that
// cannot be read, or is larger than any real one (`maxFileSize`), loads nothing. In every case
// the original is kept beside it as `<name>.damaged` before the first write replaces it. When the file cannot be written the values stay in memory and the write is tried again at
// the next change or synchronisation; one line goes to stderr per run of failures.
//
// Main thread only, like the run loop it schedules on.
class SettingsFile : public DefaultsStorage {
public:
    enum class LoadProblem {
        none,        // absent, empty or sound
        damaged,     // read, but not all of it made sense; the bytes are kept aside
        unreadable,  // could not be opened or read; the file is moved aside
        oversized,   // larger than maxFileSize: not read at all, and moved aside
    };
    // Whether a key is one the application stores; a damaged file keeps only these. Empty:
    // every key is kept.
    using KnownKeys = std::function<bool(const QString& key)>;

    static constexpr double writeDelay = 1.0;
    // A real settings file is a few hundred bytes.
    static constexpr qint64 maxFileSize = 1024 * 1024;

    // `$XDG_CONFIG_HOME/quilo/quilo.conf`, or `~/.config/quilo/quilo.conf` when XDG_CONFIG_HOME is
    // unset or not absolute.
    static QString defaultPath();

    // Reads the file at once; nothing is written until the first change.
    SettingsFile(QString path, RunLoop& runLoop, KnownKeys knownKeys = {});
    ~SettingsFile() override;
    SettingsFile(const SettingsFile&) = delete;
    SettingsFile& operator=(const SettingsFile&) = delete;

    DefaultsDictionary load() override;
    void write(const std::string& key, const DefaultsValue& value) override;
    void remove(const std::string& key) override;
    void synchronize() override;

    const QString& path() const { return m_path; }
    QString damagedCopyPath() const { return m_path + QStringLiteral(".damaged"); }
    LoadProblem loadProblem() const { return m_loadProblem; }
    // Changes made since the last successful write.
    bool hasUnsavedChanges() const { return m_dirty; }
    // The last attempt to write the file failed (cleared by the next successful write).
    bool writeFailing() const { return m_failing; }

private:
    void readFile();
    void changed();
    void flush();
    // Empty on success, otherwise why the file was not written.
    QString writeFile();
    QString keepDamagedOriginal();
    QString makeRoomForDamagedCopy();
    void removeStaleTemporaries() const;

    QString m_path;
    RunLoop& m_runLoop;
    KnownKeys m_knownKeys;
    Timer m_writeTimer;
    DefaultsDictionary m_values;
    // Values in the file that have no DefaultsValue form (e.g. a hand-written @Rect); written
    // back untouched so that rewriting the file does not drop them.
    QMap<QString, QVariant> m_foreign;
    LoadProblem m_loadProblem = LoadProblem::none;
    bool m_originalKeptAside = false;
    QByteArray m_damagedBytes;
    bool m_dirty = false;
    bool m_failing = false;
};

}  // namespace quilo

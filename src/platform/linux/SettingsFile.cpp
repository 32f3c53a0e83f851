// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/SettingsFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStringDecoder>
#include <QStringList>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

namespace quilo {
namespace {

// A temporary left by a writer that died mid-write is removed once it is this old; no live
// write takes anywhere near as long.
constexpr qint64 staleTemporarySeconds = 60;

void report(const QString& message)
{
    std::fprintf(stderr, "quilo: %s\n", message.toLocal8Bit().constData());
}

QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Doubles are written as their shortest exact text ourselves rather than through QVariant, so
// that reading the text back gives the same double bit for bit whatever Qt's formatting does.
QString shortestText(double d)
{
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d);
    return ec == std::errc() ? QString::fromLatin1(buffer, int(end - buffer)) : QString();
}

QVariant toVariant(const DefaultsValue& value)
{
    struct Visitor {
        QVariant operator()(bool b) const { return QVariant(b); }
        QVariant operator()(std::int64_t i) const { return QVariant(qlonglong(i)); }
        QVariant operator()(double d) const { return QVariant(shortestText(d)); }
        QVariant operator()(const std::string& s) const { return QVariant(QString::fromStdString(s)); }
        QVariant operator()(const Data& d) const
        {
            return QVariant(QByteArray(d.bytes.data(), qsizetype(d.bytes.size())));
        }
    };
    return std::visit(Visitor{}, value);
}

// Plain INI values come back from QSettings as text, byte arrays as QByteArray; the other types
// appear only for values written in QSettings' @Variant notation.
std::optional<DefaultsValue> fromVariant(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::QString:
        return v.toString().toStdString();
    case QMetaType::QByteArray: {
        const QByteArray bytes = v.toByteArray();
        return Data{std::string(bytes.constData(), std::size_t(bytes.size()))};
    }
    case QMetaType::QStringList:
        // An unquoted comma makes QSettings split a hand-written value into a list.
        return v.toStringList().join(QStringLiteral(", ")).toStdString();
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return std::int64_t(v.toLongLong());
    case QMetaType::ULongLong:
        if (v.toULongLong() <= quint64(std::numeric_limits<std::int64_t>::max()))
            return std::int64_t(v.toULongLong());
        return std::nullopt;
    case QMetaType::Double:
    case QMetaType::Float:
        return v.toDouble();
    default:
        return std::nullopt;
    }
}

// QSettings skips text it cannot make sense of without saying so (binary bytes, a line without
// "=", another format altogether). Rewriting such a file would drop that text silently, so any
// line that is not blank, a comment, a section header, a key=value pair or the continuation of
// one marks the file as damaged. Bytes that are not UTF-8 would be rewritten as replacement
// characters, so they count too.
bool holdsUnparsedText(const QByteArray& bytes)
{
    if (bytes.contains('\0'))
        return true;
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return true;
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    bool continued = false;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const bool isContinuation = continued;
        continued = line.endsWith(QLatin1Char('\\'));
        const QString trimmed = line.trimmed();
        if (isContinuation || trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';')) ||
            trimmed.startsWith(QLatin1Char('[')) || trimmed.contains(QLatin1Char('=')))
            continue;
        return true;
    }
    return false;
}

bool syncPath(const QString& path, int flags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// The file a write replaces: the target of a symbolic link rather than the link, so that a
// settings file kept elsewhere and linked into place stays linked.
QString resolvedTarget(const QString& path)
{
    const QFileInfo info(path);
    return info.isSymLink() ? info.symLinkTarget() : path;
}

bool pathExists(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// The bytes of the settings file as a file QSettings can open by name: an anonymous memory file
// reached through /proc/self/fd. The kernel frees it however the process ends, so a kill during
// the load leaves nothing behind. Each copy gets a modification time of its own, so QSettings'
// cache (keyed by path, and descriptor numbers are reused) never takes one copy for another.
class ParseCopy {
public:
    explicit ParseCopy(const QByteArray& bytes)
    {
        m_fd = ::memfd_create("quilo-settings", MFD_CLOEXEC);
        if (m_fd < 0)
            return;
        qsizetype written = 0;
        while (written < bytes.size()) {
            const ssize_t n = ::write(m_fd, bytes.constData() + written, std::size_t(bytes.size() - written));
            if (n <= 0)
                return;
            written += n;
        }
        static qint64 serial = 0;
        const struct timespec times[2] = {{0, UTIME_OMIT}, {std::time_t(++serial), 0}};
        if (::futimens(m_fd, times) == 0)
            m_path = QStringLiteral("/proc/self/fd/%1").arg(m_fd);
    }
    ~ParseCopy()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ParseCopy(const ParseCopy&) = delete;
    ParseCopy& operator=(const ParseCopy&) = delete;

    // Empty when no copy could be made.
    const QString& path() const { return m_path; }

private:
    int m_fd = -1;
    QString m_path;
};

// Creates `folder` and its missing parents with mode 0700: the settings are private, and the
// base directory rules ask for 0700 on folders they create.
bool makePrivateFolder(const QString& folder)
{
    if (QFileInfo(folder).isDir())
        return true;
    const QString parent = QFileInfo(folder).absolutePath();
    if (parent != folder && !makePrivateFolder(parent))
        return false;
    return ::mkdir(QFile::encodeName(folder).constData(), 0700) == 0 || errno == EEXIST;
}

} // namespace

QString SettingsFile::defaultPath()
{
    // XDG says relative values are to be ignored.
    const QString xdg = QFile::decodeName(qgetenv("XDG_CONFIG_HOME"));
    const QString base =
        !xdg.isEmpty() && QDir::isAbsolutePath(xdg) ? xdg : QDir::homePath() + QStringLiteral("/.config");
    return QDir::cleanPath(base + QStringLiteral("/quilo/quilo.conf"));
}

SettingsFile::SettingsFile(QString path, RunLoop& runLoop, KnownKeys knownKeys)
    : m_path(std::move(path)), m_runLoop(runLoop), m_knownKeys(std::move(knownKeys))
{
    readFile();
    removeStaleTemporaries();
}

SettingsFile::~SettingsFile()
{
    flush();
}

DefaultsDictionary SettingsFile::load()
{
    return m_values;
}

void SettingsFile::write(const std::string& key, const DefaultsValue& value)
{
    m_values[key] = value;
    m_foreign.remove(QString::fromStdString(key));
    changed();
}

void SettingsFile::remove(const std::string& key)
{
    m_values.erase(key);
    m_foreign.remove(QString::fromStdString(key));
    changed();
}

void SettingsFile::synchronize()
{
    flush();
}

void SettingsFile::readFile()
{
    // Absent, or a link to nothing yet: nothing to read, and the first write creates it.
    if (!QFileInfo::exists(m_path))
        return;
    QFile file(m_path);
    QByteArray bytes;
    bool readOk = file.open(QIODevice::ReadOnly);
    if (readOk && file.size() > maxFileSize) {
        m_loadProblem = LoadProblem::oversized;
        report(
            QStringLiteral("the settings file %1 is too large to be a settings file (%2 bytes); the defaults "
                           "are used, and the file will be moved to %3 before it is next written")
                .arg(m_path)
                .arg(file.size())
                .arg(damagedCopyPath()));
        return;
    }
    if (readOk) {
        // One byte past the limit tells a file that grew since the size was read.
        bytes = file.read(maxFileSize + 1);
        readOk = file.error() == QFileDevice::NoError && bytes.size() <= maxFileSize;
    }
    if (!readOk) {
        m_loadProblem = LoadProblem::unreadable;
        report(QStringLiteral("cannot read the settings file %1 (%2); the defaults are used, and the file "
                              "will be moved to %3 before it is next written")
                   .arg(m_path, file.errorString(), damagedCopyPath()));
        return;
    }

    // QSettings keeps every file it has parsed in a process-wide cache keyed by path and trusts
    // it while the size and modification time look unchanged, which a quick rewrite of the same
    // length can defeat. Parsing a private copy of the bytes just read always parses afresh, and
    // parses exactly the bytes the damage test looked at.
    ParseCopy copy(bytes);
    QSettings settings(copy.path().isEmpty() ? m_path : copy.path(), QSettings::IniFormat);
    const bool damaged = settings.status() != QSettings::NoError || holdsUnparsedText(bytes);
    const QStringList keys = settings.allKeys();
    for (const QString& key : keys) {
        if (damaged && m_knownKeys && !m_knownKeys(key))
            continue;
        const QVariant value = settings.value(key);
        if (auto converted = fromVariant(value))
            m_values[key.toStdString()] = std::move(*converted);
        else
            m_foreign.insert(key, value);
    }

    if (damaged) {
        m_loadProblem = LoadProblem::damaged;
        m_damagedBytes = bytes;
        report(QStringLiteral("the settings file %1 is damaged; the values that could be read are used, and "
                              "the original is kept as %2 before the file is next written")
                   .arg(m_path, damagedCopyPath()));
    }
}

void SettingsFile::changed()
{
    m_dirty = true;
    // Not restarted by later changes: the first unsaved change fixes when the file is written, so
    // a steady stream of changes cannot hold the write back.
    if (!m_writeTimer.isValid())
        m_writeTimer = m_runLoop.schedule(
            writeDelay, false, [this] { flush(); }, TimerPrecision::coarse);
}

void SettingsFile::flush()
{
    m_writeTimer.invalidate();
    if (!m_dirty)
        return;
    const QString error = writeFile();
    if (error.isEmpty()) {
        m_dirty = false;
        m_failing = false;
        return;
    }
    if (!m_failing)
        report(
            QStringLiteral("cannot write the settings file %1 (%2); changes are kept in memory and written "
                           "at the next change")
                .arg(m_path, error));
    m_failing = true;
}

QString SettingsFile::writeFile()
{
    const QString target = resolvedTarget(m_path);
    const QFileInfo targetInfo(target);
    const QString folder = targetInfo.absolutePath();
    if (!makePrivateFolder(folder))
        return QStringLiteral("cannot create the folder %1: %2").arg(folder, errnoText());

    if (const QString error = keepDamagedOriginal(); !error.isEmpty())
        return error;

    // The new contents go to a temporary beside the file, are flushed to disk and then renamed
    // over it: rename replaces atomically, so a reader (or the next start after a crash) sees
    // either the old file or the new one, never a part of either. QSettings serialises; it writes
    // the temporary through QSaveFile itself.
    QByteArray name = QFile::encodeName(folder + QStringLiteral("/.") + targetInfo.fileName() +
                                        QStringLiteral(".tmp-XXXXXX"));
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return errnoText();
    ::close(fd);
    const QString temporaryPath = QFile::decodeName(name);
    // Removed unless the rename below has moved it into place.
    const std::unique_ptr<const char, void (*)(const char*)> removeTemporary(
        name.constData(), [](const char* p) { ::unlink(p); });
    {
        QSettings settings(temporaryPath, QSettings::IniFormat);
        settings.clear();
        for (auto it = m_foreign.cbegin(); it != m_foreign.cend(); ++it)
            settings.setValue(it.key(), it.value());
        for (const auto& [key, value] : m_values) {
            if (!key.empty())
                settings.setValue(QString::fromStdString(key), toVariant(value));
        }
        settings.sync();
        if (settings.status() != QSettings::NoError)
            return QStringLiteral("cannot write %1").arg(temporaryPath);
    }
    if (!syncPath(temporaryPath, O_RDONLY))
        return errnoText();

    // Keep the mode of the file being replaced (a user may have made it group-readable); a new
    // file, or one whose owner could not read it, gets owner read/write.
    struct stat st;
    mode_t mode = S_IRUSR | S_IWUSR;
    if (::stat(QFile::encodeName(target).constData(), &st) == 0 &&
        (st.st_mode & (S_IRUSR | S_IWUSR)) == (S_IRUSR | S_IWUSR))
        mode = st.st_mode & 07777;
    ::chmod(QFile::encodeName(temporaryPath).constData(), mode);

    if (::rename(QFile::encodeName(temporaryPath).constData(), QFile::encodeName(target).constData()) != 0)
        return errnoText();
    // Make the rename itself durable.
    syncPath(folder, O_RDONLY | O_DIRECTORY);
    return {};
}

// Before the first write replaces a damaged or unreadable file, its original goes to
// `<name>.damaged`: a copy of the bytes read at load, or, when they could not be read, the file
// itself moved there (moving needs no read permission).
QString SettingsFile::keepDamagedOriginal()
{
    if (m_loadProblem == LoadProblem::none || m_originalKeptAside)
        return {};
    const QString copyPath = damagedCopyPath();

    if (pathExists(copyPath)) {
        QFile existing(copyPath);
        const bool same = m_loadProblem == LoadProblem::damaged && existing.open(QIODevice::ReadOnly) &&
                          existing.readAll() == m_damagedBytes;
        if (same) {
            m_originalKeptAside = true;
            m_damagedBytes.clear();
            return {};
        }
        if (const QString error = makeRoomForDamagedCopy(); !error.isEmpty())
            return error;
    }

    if (m_loadProblem == LoadProblem::damaged) {
        QSaveFile out(copyPath);
        if (!out.open(QIODevice::WriteOnly) || out.write(m_damagedBytes) != m_damagedBytes.size() ||
            !out.commit())
            return QStringLiteral("cannot keep the damaged file as %1: %2").arg(copyPath, out.errorString());
    } else {
        // Unreadable or oversized: the file itself, not a link to it, moves (moving needs neither
        // read permission nor a copy of a huge file); the write that follows replaces the link's
        // target.
        const QString original = resolvedTarget(m_path);
        if (pathExists(original) &&
            ::rename(QFile::encodeName(original).constData(), QFile::encodeName(copyPath).constData()) != 0)
            return QStringLiteral("cannot move the unreadable file to %1: %2").arg(copyPath, errnoText());
    }
    m_originalKeptAside = true;
    m_damagedBytes.clear();
    return {};
}

// An earlier damaged copy with other contents is not overwritten: it moves to the first free
// `<name>.damaged.<n>`.
QString SettingsFile::makeRoomForDamagedCopy()
{
    const QString copyPath = damagedCopyPath();
    for (int n = 1; n < 1000; ++n) {
        const QString older = copyPath + QLatin1Char('.') + QString::number(n);
        if (pathExists(older))
            continue;
        if (::rename(QFile::encodeName(copyPath).constData(), QFile::encodeName(older).constData()) != 0)
            return QStringLiteral("cannot move %1 aside: %2").arg(copyPath, errnoText());
        return {};
    }
    return QStringLiteral("too many earlier copies of %1").arg(copyPath);
}

void SettingsFile::removeStaleTemporaries() const
{
    const QFileInfo targetInfo(resolvedTarget(m_path));
    QDir folder(targetInfo.absolutePath());
    if (!folder.exists())
        return;
    const QString pattern = QStringLiteral(".") + targetInfo.fileName() + QStringLiteral(".tmp-*");
    const QDateTime cutoff = QDateTime::currentDateTimeUtc().addSecs(-staleTemporarySeconds);
    const QFileInfoList entries = folder.entryInfoList({pattern}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        if (entry.lastModified().toUTC() < cutoff)
            QFile::remove(entry.absoluteFilePath());
    }
}

} // namespace quilo

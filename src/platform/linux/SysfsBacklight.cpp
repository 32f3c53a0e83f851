// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/SysfsBacklight.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace quilo {
namespace {

// Attribute files are a handful of bytes; anything longer is not a backlight attribute.
constexpr qsizetype maxAttributeBytes = 63;

// Reads a small sysfs attribute. O_NONBLOCK so that a FIFO or some other odd file planted in
// the tree can never stall the main thread.
std::optional<QByteArray> readAttribute(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    // One byte more than the limit, so an overlong attribute shows itself: 63 bytes are accepted,
    // while a 64th makes `total` 64 and the result empty.
    char buffer[maxAttributeBytes + 1];
    qsizetype total = 0;
    bool failed = false;
    // A read may return fewer bytes than asked for, so it repeats until end of file. At `total` 63
    // there is still one byte of room, and at 64 the loop ends, so `read` is never given a size of
    // zero.
    while (total <= maxAttributeBytes) {
        const ssize_t n = ::read(fd, buffer + total, sizeof buffer - static_cast<size_t>(total));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            failed = true;
            break;
        }
        if (n == 0)
            break;
        total += n;
    }
    ::close(fd);
    if (failed || total > maxAttributeBytes)
        return std::nullopt;
    return QByteArray(buffer, total);
}

// A non-negative decimal integer that fits the kernel's int, alone on its line.
std::optional<std::int64_t> readNumber(const QString& path)
{
    const auto bytes = readAttribute(path);
    if (!bytes)
        return std::nullopt;
    const QByteArray text = bytes->trimmed();
    // `toLongLong` alone would accept a sign, so the digits are checked first: "-1" and "+5" both
    // read as no number.
    if (text.isEmpty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok, 10);
    // `ok` is false for values beyond 64 bits; the second test stops the rest, such as 2147483648.
    if (!ok || value > INT_MAX)
        return std::nullopt;
    return value;
}

// A lower rank is preferred; -1 marks a type that `findDevice` must pass over.
int typeRank(const QByteArray& type)
{
    if (type == "firmware")
        return 0;
    if (type == "platform")
        return 1;
    if (type == "raw")
        return 2;
    return -1;
}

} // namespace

SysfsBacklight::SysfsBacklight(std::function<bool(DisplayId)> isBuiltIn, QString sysfsRoot,
                               QString busAddress)
    : m_isBuiltIn(std::move(isBuiltIn)), m_root(std::move(sysfsRoot)), m_busAddress(std::move(busAddress))
{
}

// The watchers' handlers capture `this`, so they go before anything else. A queued level is
// dropped without a report to the observer. The shared system bus is left connected: only a
// private connection has a name stored.
SysfsBacklight::~SysfsBacklight()
{
    m_context.reset();
    if (!m_connectionName.isEmpty())
        QDBusConnection::disconnectFromBus(m_connectionName);
}

// Keeps the best candidate in one pass. For example, with a (raw), b (firmware, maximum 0) and c
// (platform), a is taken with rank 2, b is passed over for its maximum, and c then wins with rank
// 1.
std::optional<SysfsBacklight::Device> SysfsBacklight::findDevice() const
{
    std::optional<Device> best;
    int bestRank = INT_MAX;
    // Entries are symlinks to the devices' directories; QDir::Dirs follows them. Sorted by
    // name so the choice within a type does not depend on directory order.
    const auto entries = QDir(m_root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        const QString dir = entry.filePath();
        const auto type = readAttribute(dir + QStringLiteral("/type"));
        if (!type)
            continue;
        const int rank = typeRank(type->trimmed());
        // An equal rank does not replace the earlier device, which is what makes the first name
        // win within a type.
        if (rank < 0 || rank >= bestRank)
            continue;
        const auto max = readNumber(dir + QStringLiteral("/max_brightness"));
        if (!max || *max <= 0)
            continue;
        best = Device{entry.fileName(), dir, *max};
        // Lowered only once the maximum has been accepted; doing it earlier would let an unusable
        // device shut out the working ones after it.
        bestRank = rank;
    }
    return best;
}

std::optional<SysfsBacklight::Device> SysfsBacklight::deviceFor(DisplayId id) const
{
    // Calling an empty `std::function` would throw, so a missing predicate counts as "no display
    // is built in".
    if (!m_isBuiltIn || !m_isBuiltIn(id))
        return std::nullopt;
    return findDevice();
}

QString SysfsBacklight::deviceName() const
{
    const auto device = findDevice();
    return device ? device->name : QString();
}

// The queued level is looked at first because it is newer than the one in flight. The pointer
// leads into the member itself and is good only until `m_queued` or `m_inFlight` next changes.
const SysfsBacklight::Write* SysfsBacklight::pendingFor(const QString& device) const
{
    if (m_queued && m_queued->device == device)
        return &*m_queued;
    if (m_inFlight && m_inFlight->device == device)
        return &*m_inFlight;
    return nullptr;
}

// `level` is assigned only on success. The files must be readable and consistent even when a
// pending level is reported in their place, so a vanished device fails rather than echoing the
// last request.
int SysfsBacklight::readBrightness(DisplayId id, float& level)
{
    const auto device = deviceFor(id);
    if (!device)
        return status::unsupported;
    // max_brightness is read again here: the device may have gone since the scan.
    const auto max = readNumber(device->directory + QStringLiteral("/max_brightness"));
    const auto current = readNumber(device->directory + QStringLiteral("/brightness"));
    if (!max || *max <= 0 || !current || *current > *max)
        return status::failure;
    if (const Write* pending = pendingFor(device->name))
        level = pending->level;
    else
        level = static_cast<float>(static_cast<double>(*current) / static_cast<double>(*max));
    return status::success;
}

int SysfsBacklight::setBrightness(DisplayId id, float level)
{
    // `std::clamp` lets NaN through, and converting NaN to an integer below would be undefined.
    if (std::isnan(level))
        return status::invalidArgument;
    const auto device = deviceFor(id);
    if (!device)
        return status::unsupported;
    const float clamped = std::clamp(level, 0.0f, 1.0f);
    // With a maximum of 937, level 0.5 gives 468.5 and is written as 469. The product cannot
    // exceed the maximum, which `readNumber` limits to `INT_MAX`, so the cast below fits.
    const double scaled =
        std::round(static_cast<double>(clamped) * static_cast<double>(device->maxBrightness));
    Write write{device->name, device->directory, static_cast<std::uint32_t>(scaled), clamped};

    // A direct write gives its real result here and the observer is not called. On the logind
    // path, success means only that the level was accepted; the outcome arrives in `finished`.
    if (!busConnected()) {
        const QString error = writeDirect(write);
        return error.isEmpty() ? status::success : status::failure;
    }
    if (m_inFlight) {
        m_queued = write; // replaces an older queued level: only the latest matters
        return status::success;
    }
    dispatch(write);
    return status::success;
}

// The connection is attempted once and kept even if it failed, but its state is asked for on every
// call, so after a lost bus new levels are written directly.
bool SysfsBacklight::busConnected()
{
    if (!m_bus) {
        // Connecting is a local socket handshake, made once; without a bus every write is direct.
        if (m_busAddress.isEmpty()) {
            m_bus = QDBusConnection::systemBus();
        } else {
            // Connection names are shared across the process, so the object's address keeps two
            // instances from getting the same connection.
            m_connectionName =
                QStringLiteral("quilo-backlight-%1").arg(reinterpret_cast<quintptr>(this), 0, 16);
            m_bus = QDBusConnection::connectToBus(m_busAddress, m_connectionName);
        }
    }
    return m_bus->isConnected();
}

// Must be called only with nothing in flight, as it overwrites `m_inFlight`; `setBrightness`
// checks that and `finished` clears it first.
void SysfsBacklight::dispatch(const Write& write)
{
    m_inFlight = write;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QString::fromLatin1(sessionPath),
        QStringLiteral("org.freedesktop.login1.Session"), QStringLiteral("SetBrightness"));
    // The D-Bus method takes two strings and an unsigned 32-bit integer; the argument types have
    // to match that signature.
    call << QStringLiteral("backlight") << write.device << static_cast<uint>(write.value);
    auto* watcher = new QDBusPendingCallWatcher(m_bus->asyncCall(call, callTimeoutMs), m_context.get());
    // The handler keeps its own copy of `write`, because `finished` resets `m_inFlight` before it
    // uses the value. No reply within `callTimeoutMs` also ends here, as an error.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, m_context.get(), [this, watcher, write] {
        watcher->deleteLater();
        finished(write, watcher->isError()
                            ? watcher->error().name() + QStringLiteral(": ") + watcher->error().message()
                            : QString());
    });
}

void SysfsBacklight::finished(const Write& write, const QString& logindError)
{
    m_inFlight.reset();
    int result = status::success;
    if (!logindError.isEmpty()) {
        const QString directError = writeDirect(write);
        if (!directError.isEmpty()) {
            result = status::failure;
            // One line per run of failures; a slider drag would otherwise print one per step.
            if (!m_failing)
                qWarning().noquote() << "Backlight" << write.device
                                     << "could not be set: logind:" << logindError
                                     << "- direct write:" << directError;
        }
    }
    // Updated after the message above is decided, so the first failure prints, later ones stay
    // quiet, and a success arms the message again.
    m_failing = result != status::success;
    // The next level goes out before the observer is told, so `isWriting()` is still true inside
    // the observer while a newer level is on its way.
    if (m_queued) {
        const Write next = *m_queued;
        m_queued.reset();
        dispatch(next);
    }
    if (m_writeObserver)
        m_writeObserver(result);
}

// Opens without `O_CREAT`, so a device that has vanished gives an error instead of a new file. The
// value goes out in a single write, since sysfs takes each write as a complete value; a partial
// one is reported, not continued.
QString SysfsBacklight::writeDirect(const Write& write)
{
    const QByteArray path = QFile::encodeName(write.directory + QStringLiteral("/brightness"));
    const int fd = ::open(path.constData(), O_WRONLY | O_TRUNC | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    const QByteArray text = QByteArray::number(write.value) + '\n';
    ssize_t n;
    do {
        n = ::write(fd, text.constData(), static_cast<size_t>(text.size()));
    } while (n < 0 && errno == EINTR);
    // Saved at once because `close` may overwrite `errno`.
    const int writeErrno = errno;
    const bool closed = ::close(fd) == 0;
    if (n < 0)
        return QString::fromLocal8Bit(std::strerror(writeErrno));
    if (n != text.size() || !closed)
        return QStringLiteral("short write");
    return {};
}

} // namespace quilo

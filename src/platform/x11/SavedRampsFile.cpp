// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/x11/SavedRampsFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace quilo {

namespace {

// `encode` writes this first and `decode` refuses data that starts otherwise. A change of the
// layout below needs a new value, or files in the old layout would be misread.
constexpr std::string_view magic = "QGR1";
// Larger than any real CRTC (262145 entries exist) and small enough that a corrupt count
// cannot make the reader allocate without bound.
constexpr std::uint32_t maxRampSize = 1u << 20;
constexpr std::uint32_t maxCrtcs = 1024;

// Appends the low byte first whatever the host's byte order, as `Reader::u32` expects: 1024
// becomes the bytes 00 04 00 00.
void putU32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

void putU16(std::string& out, std::uint16_t v)
{
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>(v >> 8));
}

// A cursor over bytes it does not own. `at` must never pass `data.size()`, because the remaining
// length is an unsigned subtraction that would wrap. Both readers check the length first and leave
// `at` unmoved when they return false.
struct Reader {
    std::string_view data;
    std::size_t at = 0;

    bool u32(std::uint32_t& v)
    {
        if (data.size() - at < 4)
            return false;
        v = 0;
        // The cast to unsigned char matters where char is signed: a byte of 0xff would otherwise
        // be sign-extended and set all the higher bits.
        for (int i = 0; i < 4; ++i)
            v |= std::uint32_t(static_cast<unsigned char>(data[at + std::size_t(i)])) << (8 * i);
        at += 4;
        return true;
    }
    bool u16s(std::vector<std::uint16_t>& out, std::uint32_t count)
    {
        // Dividing the bytes left avoids an overflow in `count * 2`; with 7 bytes left, at most 3
        // values fit. The check comes before the resize, so a truncated file costs no allocation.
        if ((data.size() - at) / 2 < count)
            return false;
        out.resize(count);
        for (std::uint32_t i = 0; i < count; ++i, at += 2)
            out[i] = std::uint16_t(static_cast<unsigned char>(data[at]) |
                                   (static_cast<unsigned char>(data[at + 1]) << 8));
        return true;
    }
};

// Loops because write may accept only part of the data. A result of 0 counts as failure, since
// retrying it could loop forever.
bool writeAll(int fd, const std::string& data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += std::size_t(n);
    }
    return true;
}

} // namespace

// Only a dot after the last colon starts a screen number, so dots in a host name survive the cut
// and then become underscores: "a.b:1.0" is cut to "a.b:1" and gives "gamma-a_b_1.ramps". A slash
// is replaced too, which keeps the result a single path component.
std::string SavedRampsFile::fileNameFor(std::string_view displayName)
{
    std::string name(displayName);
    // Drop the screen number: ":1.0" and ":1" are the same server and the same ramps.
    if (const auto colon = name.rfind(':'); colon != std::string::npos) {
        if (const auto dot = name.find('.', colon); dot != std::string::npos)
            name.erase(dot);
    }
    for (char& c : name) {
        const bool plain =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        if (!plain)
            c = '_';
    }
    return "gamma-" + name + ".ramps";
}

std::optional<SavedRampsFile> SavedRampsFile::forDisplay(const std::string& displayName,
                                                         const std::filesystem::path& runtimeDirectory,
                                                         std::string& problem)
{
    std::filesystem::path base = runtimeDirectory;
    if (base.empty()) {
        const char* env = std::getenv("XDG_RUNTIME_DIR");
        if (!env || !*env) {
            problem = "XDG_RUNTIME_DIR is not set";
            return std::nullopt;
        }
        base = env;
    }
    const std::filesystem::path dir = base / "quilo";
    // An existing directory is the normal case after an earlier run, and the checks below decide
    // whether it will do. Only the last component is created, so the runtime directory itself must
    // already exist.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        problem = "cannot create " + dir.string() + ": " + std::strerror(errno);
        return std::nullopt;
    }
    // The directory must be this user's own, not a link someone planted.
    struct stat st {};
    if (::lstat(dir.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        problem = dir.string() +
                  " is a symbolic link, which is not followed (it must be a folder of this user's own)";
        return std::nullopt;
    }
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
        problem = dir.string() + " is not a directory of this user";
        return std::nullopt;
    }
    // The mask includes the setuid, setgid and sticky bits, so a directory with mode 02700 is also
    // set back to 0700. Ownership has been checked by now.
    if ((st.st_mode & 07777) != 0700 && ::chmod(dir.c_str(), 0700) != 0) {
        problem = "cannot make " + dir.string() + " private: " + std::strerror(errno);
        return std::nullopt;
    }
    // Owner and mode do not settle this: a file system mounted read-only still refuses writes.
    if (::access(dir.c_str(), W_OK | X_OK) != 0) {
        problem = dir.string() + " is not writable";
        return std::nullopt;
    }
    return SavedRampsFile(dir / fileNameFor(displayName));
}

// The layout is the magic, the CRTC count, then for each CRTC its id, its ramp size and the red,
// green and blue values. One CRTC with 1024 entries takes 4 + 4 + 8 + 3 * 2048 = 6160 bytes. The
// map's order makes equal ramps encode to equal bytes.
std::string SavedRampsFile::encode(const CrtcRamps& ramps)
{
    std::string out(magic);
    putU32(out, std::uint32_t(ramps.size()));
    for (const auto& [crtc, ramp] : ramps) {
        putU32(out, crtc);
        putU32(out, std::uint32_t(ramp.size()));
        for (const auto* channel : {&ramp.red, &ramp.green, &ramp.blue}) {
            // One size is stored for all three channels, so a shorter channel is filled up with
            // zeros; otherwise the reader would take the next channel's values for the missing
            // ones.
            for (std::size_t i = 0; i < ramp.size(); ++i)
                putU16(out, i < channel->size() ? (*channel)[i] : 0);
        }
    }
    return out;
}

std::optional<CrtcRamps> SavedRampsFile::decode(std::string_view data)
{
    // Data shorter than the magic also fails here, which guarantees that the reader starts within
    // the data.
    if (data.substr(0, magic.size()) != magic)
        return std::nullopt;
    Reader reader{data, magic.size()};
    std::uint32_t count = 0;
    if (!reader.u32(count) || count > maxCrtcs)
        return std::nullopt;
    CrtcRamps ramps;
    for (std::uint32_t n = 0; n < count; ++n) {
        std::uint32_t crtc = 0;
        std::uint32_t size = 0;
        // One bad record rejects the whole file, so a caller never gets the ramps of only some
        // CRTCs.
        if (!reader.u32(crtc) || !reader.u32(size) || size == 0 || size > maxRampSize)
            return std::nullopt;
        GammaRamp ramp;
        if (!reader.u16s(ramp.red, size) || !reader.u16s(ramp.green, size) || !reader.u16s(ramp.blue, size))
            return std::nullopt;
        ramps[crtc] = std::move(ramp);
    }
    if (reader.at != data.size())
        return std::nullopt;
    return ramps;
}

// The data goes to a temporary file in the same directory, since rename is atomic only within one
// file system. Until the rename the previous file stays intact, and the process id in the name
// keeps two processes from writing to the same temporary file.
bool SavedRampsFile::save(const CrtcRamps& ramps) const
{
    const std::string data = encode(ramps);
    const std::filesystem::path temporary = m_path.string() + ".new." + std::to_string(::getpid());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // The umask can only narrow 0600; fchmod makes sure a reused name is private too.
    bool ok = ::fchmod(fd, 0600) == 0 && writeAll(fd, data);
    // `close` stands first so that the descriptor is released even after a failed write; its own
    // error also counts, as it can report a late write failure.
    ok = (::close(fd) == 0) && ok;
    if (ok && ::rename(temporary.c_str(), m_path.c_str()) == 0)
        return true;
    ::unlink(temporary.c_str());
    return false;
}

std::optional<CrtcRamps> SavedRampsFile::load() const
{
    const int fd = ::open(m_path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string data;
    char buffer[65536];
    bool ok = true;
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // A read of 0 is the end of the file and leaves `ok` true; only a negative result marks
        // the data as unusable.
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        data.append(buffer, std::size_t(n));
        // A valid file never exceeds this; stop reading something else.
        if (data.size() > std::size_t(maxCrtcs) * 4 * 1024 * 1024) {
            ok = false;
            break;
        }
    }
    ::close(fd);
    if (!ok)
        return std::nullopt;
    return decode(data);
}

void SavedRampsFile::remove() const
{
    ::unlink(m_path.c_str());
}

} // namespace quilo

// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

namespace quilo {

namespace {

bool isUsableFolder(const char* path)
{
    struct stat st {};
    return path && *path == '/' && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           ::access(path, W_OK | X_OK) == 0;
}

} // namespace

std::filesystem::path InstanceLock::defaultPath()
{
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); isUsableFolder(runtime))
        return std::filesystem::path(runtime) / "quilo.lock";
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::filesystem::path base;
    if (config && *config == '/')
        base = config;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::filesystem::path(home) / ".config";
    else
        base = "/";
    const auto folder = base / "quilo";
    std::error_code ignored;
    std::filesystem::create_directories(base, ignored);
    ::mkdir(folder.c_str(), 0700);
    return folder / "quilo.lock";
}

InstanceLock::InstanceLock(std::filesystem::path path) : m_path(std::move(path)) {}

InstanceLock::~InstanceLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

InstanceLock::State InstanceLock::tryAcquire()
{
    if (m_state == State::owned)
        return m_state;
    if (m_fd < 0) {
        // O_NOFOLLOW: a link planted in place of the lock file must not make Quilo create or
        // truncate a file elsewhere.
        m_fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (m_fd < 0) {
            m_problem = "cannot open " + m_path.string() + ": " + std::strerror(errno);
            m_state = State::unavailable;
            return m_state;
        }
    }
    if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            m_state = State::heldElsewhere;
        } else {
            m_problem = "cannot lock " + m_path.string() + ": " + std::strerror(errno);
            m_state = State::unavailable;
        }
        return m_state;
    }
    m_state = State::owned;
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(m_fd, 0) == 0)
        (void)!::pwrite(m_fd, pid.data(), pid.size(), 0);
    return m_state;
}

std::optional<pid_t> InstanceLock::holder() const
{
    const int fd = ::open(m_path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    char buffer[32];
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, 0);
    ::close(fd);
    if (n <= 0)
        return std::nullopt;
    pid_t pid = 0;
    const auto [end, ec] = std::from_chars(buffer, buffer + n, pid);
    if (ec != std::errc() || pid <= 0)
        return std::nullopt;
    return pid;
}

} // namespace quilo

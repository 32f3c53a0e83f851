// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/x11/GammaGuardian.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace quilo {

namespace {

// The guardian's end of the socket pair in its own process, and its copy of the instance lock.
constexpr int guardianFd = 3;
constexpr int guardianLockFd = 4;

} // namespace

GammaGuardian::~GammaGuardian()
{
    if (m_socket >= 0)
        ::close(m_socket);
}

bool GammaGuardian::start(const std::filesystem::path& executable, const std::string& displayName,
                          const std::filesystem::path& rampsFile, int instanceLockFd)
{
    return launch(executable, "--display", displayName, rampsFile, instanceLockFd);
}

bool GammaGuardian::startForMutter(const std::filesystem::path& executable, const std::string& busAddress,
                                   const std::filesystem::path& rampsFile, int instanceLockFd)
{
    return launch(executable, "--session-bus", busAddress, rampsFile, instanceLockFd);
}

bool GammaGuardian::launch(const std::filesystem::path& executable, const char* target,
                           const std::string& where, const std::filesystem::path& rampsFile,
                           int instanceLockFd)
{
    if (m_pid > 0)
        return true;
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        std::fprintf(stderr, "quilo: cannot start the gamma guardian: %s\n", std::strerror(errno));
        return false;
    }
    const std::string exe = executable.string();
    const std::string file = rampsFile.string();
    const std::string fd = std::to_string(guardianFd);
    const std::string lockFd = std::to_string(guardianLockFd);
    const pid_t pid = ::fork();
    if (pid < 0) {
        std::fprintf(stderr, "quilo: cannot start the gamma guardian: %s\n", std::strerror(errno));
        ::close(pair[0]);
        ::close(pair[1]);
        return false;
    }
    if (pid == 0) {
        ::setsid();
        // Both are first moved out of the way of the numbers they go to (the lock, opened first
        // thing in main, is often descriptor 3 itself); dup2 then leaves the copies open across
        // exec, and every other descriptor of Quilo's closes.
        const int socketCopy = ::fcntl(pair[1], F_DUPFD, guardianLockFd + 1);
        const int lockCopy = instanceLockFd >= 0 ? ::fcntl(instanceLockFd, F_DUPFD, guardianLockFd + 1) : -1;
        ::dup2(socketCopy, guardianFd);
        const bool holdsLock = lockCopy >= 0 && ::dup2(lockCopy, guardianLockFd) == guardianLockFd;
        ::close_range(holdsLock ? guardianLockFd + 1 : guardianFd + 1, ~0u, 0);
        const char* argv[] = {exe.c_str(),    target, where.c_str(), "--ramps",
                              file.c_str(),   "--fd", fd.c_str(),    holdsLock ? "--lock-fd" : nullptr,
                              lockFd.c_str(), nullptr};
        ::execv(exe.c_str(), const_cast<char* const*>(argv));
        std::fprintf(stderr, "quilo: cannot run %s: %s\n", exe.c_str(), std::strerror(errno));
        ::_exit(127);
    }
    ::close(pair[1]);
    m_socket = pair[0];
    m_pid = pid;
    return true;
}

void GammaGuardian::dismiss()
{
    if (m_pid <= 0)
        return;
    // MSG_NOSIGNAL: a guardian that has died must not take Quilo with it through SIGPIPE.
    static constexpr char goodbye[] = "bye\n";
    ::send(m_socket, goodbye, sizeof goodbye - 1, MSG_NOSIGNAL);
    ::shutdown(m_socket, SHUT_WR);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (true) {
        int status = 0;
        const pid_t r = ::waitpid(m_pid, &status, WNOHANG);
        if (r == m_pid || (r < 0 && errno != EINTR))
            break;
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ::close(m_socket);
    m_socket = -1;
    m_pid = -1;
}

} // namespace quilo

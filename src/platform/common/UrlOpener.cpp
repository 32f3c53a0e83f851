// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/common/UrlOpener.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace quilo {
namespace {

std::string findOnPath(const char* program)
{
    const char* path = std::getenv("PATH");
    std::string_view dirs = path ? path : "";
    while (true) {
        const auto colon = dirs.find(':');
        const auto dir = dirs.substr(0, colon);
        if (!dir.empty()) {
            std::string candidate = std::string(dir) + "/" + program;
            if (access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        if (colon == std::string_view::npos)
            return {};
        dirs.remove_prefix(colon + 1);
    }
}

} // namespace

bool UrlOpener::isOpenableUrl(const std::string& url)
{
    const auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0)
        return false;
    const auto isAlpha = [](char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); };
    if (!isAlpha(url[0]))
        return false;
    for (std::size_t i = 1; i < colon; ++i) {
        const char ch = url[i];
        if (!isAlpha(ch) && !(ch >= '0' && ch <= '9') && ch != '+' && ch != '-' && ch != '.')
            return false;
    }
    return std::ranges::none_of(url, [](char ch) {
        const auto u = static_cast<unsigned char>(ch);
        return u < 0x20 || u == 0x7F;
    });
}

bool UrlOpener::openUrl(const std::string& url)
{
    if (!isOpenableUrl(url))
        return false;
    // Found here rather than by execvp in the child: the child of a threaded process may only
    // make async-signal-safe calls, and a missing opener is known without starting anything.
    const auto opener = findOnPath("xdg-open");
    if (opener.empty())
        return false;

    // The child reports a failed exec through this pipe; a successful exec closes it unseen.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return false;
    const char* argv[] = {"xdg-open", url.c_str(), nullptr};

    const pid_t child = fork();
    if (child < 0) {
        close(report[0]);
        close(report[1]);
        return false;
    }
    if (child == 0) {
        // The intermediate child: a new session, then a grandchild that becomes xdg-open and
        // is adopted by init, so that this process never has to reap it and it outlives a quit.
        setsid();
        const pid_t grandchild = fork();
        if (grandchild != 0) {
            if (grandchild < 0) {
                const int e = errno;
                (void)!write(report[1], &e, sizeof e);
            }
            _exit(0);
        }
        const int devNull = open("/dev/null", O_RDONLY);
        if (devNull >= 0) {
            dup2(devNull, STDIN_FILENO);
            if (devNull != STDIN_FILENO)
                close(devNull);
        }
        // No descriptor of this process (the display connection, sockets, files) leaks into the
        // opener and the browser it starts.
        syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);
        execv(opener.c_str(), const_cast<char* const*>(argv));
        const int e = errno;
        (void)!write(report[1], &e, sizeof e);
        _exit(127);
    }

    close(report[1]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int childError = 0;
    ssize_t n = 0;
    do {
        n = read(report[0], &childError, sizeof childError);
    } while (n < 0 && errno == EINTR);
    close(report[0]);
    return n == 0;
}

} // namespace quilo

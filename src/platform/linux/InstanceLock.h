// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

namespace quilo {

// The lock that makes one Quilo the owner of the screens. It is an flock(2) on a file in the
// user's runtime folder, held for the life of the process: the kernel releases it however the
// process ends, so a crashed or killed owner never blocks the next start. The holder writes its
// process id into the file, for the message a later start prints when the holder does not
// answer.
//
// The descriptor is close-on-exec; the gamma guardian is given a copy on purpose, so the lock
// stays held until the guardian has put the screens back too.
class InstanceLock {
public:
    enum class State {
        owned, // this process holds it
        heldElsewhere,
        unavailable, // no lock file could be opened (see problem())
    };

    // `$XDG_RUNTIME_DIR/quilo.lock`; without a usable runtime folder the configuration folder
    // (`$XDG_CONFIG_HOME/quilo/quilo.lock`, created private) serves instead.
    static std::filesystem::path defaultPath();

    explicit InstanceLock(std::filesystem::path path);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Tries once, without waiting. Once owned, later calls answer `owned` at once.
    State tryAcquire();
    State state() const { return m_state; }
    const std::string& problem() const { return m_problem; }
    const std::filesystem::path& path() const { return m_path; }
    // The held descriptor (-1 unless owned).
    int fd() const { return m_state == State::owned ? m_fd : -1; }
    // The process id the current holder wrote; none when unreadable or not written yet.
    std::optional<pid_t> holder() const;

private:
    std::filesystem::path m_path;
    int m_fd = -1;
    State m_state = State::heldElsewhere;
    std::string m_problem;
};

} // namespace quilo

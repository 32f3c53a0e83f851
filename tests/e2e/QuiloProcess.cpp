// SPDX-License-Identifier: GPL-3.0-or-later
#include "QuiloProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace quilo::test {

namespace {

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

QuiloProcess::QuiloProcess(const std::string& executable,
                           const std::map<std::string, std::string>& environment,
                           const std::filesystem::path& logDirectory, const std::string& name,
                           const std::vector<std::string>& arguments)
    : m_stdout(logDirectory / (name + ".stdout")), m_stderr(logDirectory / (name + ".stderr"))
{
    // Everything the child needs is prepared before fork: after it only async-signal-safe
    // calls are allowed.
    std::vector<std::string> entries;
    for (const auto& [key, value] : environment)
        entries.push_back(key + "=" + value);
    std::vector<char*> envp;
    for (auto& entry : entries)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = executable;
    std::vector<std::string> words = arguments;
    std::vector<char*> argv{program.data()};
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const std::string out = m_stdout.string();
    const std::string err = m_stderr.string();

    const pid_t pid = ::fork();
    if (pid < 0)
        return;
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDONLY);
        if (null >= 0)
            ::dup2(null, 0);
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (o >= 0)
            ::dup2(o, 1);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (e >= 0)
            ::dup2(e, 2);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    m_pid = pid;
}

QuiloProcess::~QuiloProcess()
{
    stop();
}

bool QuiloProcess::isRunning()
{
    if (m_pid <= 0 || m_status)
        return false;
    int status = 0;
    const pid_t r = ::waitpid(m_pid, &status, WNOHANG);
    if (r == m_pid) {
        m_status = status;
        return false;
    }
    if (r < 0 && errno == ECHILD) {
        m_status = -1;
        return false;
    }
    return true;
}

void QuiloProcess::signal(int signal) const
{
    if (m_pid > 0 && !m_status)
        ::kill(m_pid, signal);
}

std::optional<int> QuiloProcess::waitForExit(double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (isRunning()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return m_status;
}

std::string QuiloProcess::describeStatus() const
{
    if (m_pid <= 0)
        return "not started";
    if (!m_status)
        return "still running";
    if (*m_status == -1)
        return "reaped elsewhere";
    if (WIFEXITED(*m_status))
        return "exited with " + std::to_string(WEXITSTATUS(*m_status));
    if (WIFSIGNALED(*m_status))
        return "killed by signal " + std::to_string(WTERMSIG(*m_status));
    return "wait status " + std::to_string(*m_status);
}

std::string QuiloProcess::standardOutput() const
{
    return readFile(m_stdout);
}

std::string QuiloProcess::standardError() const
{
    return readFile(m_stderr);
}

void QuiloProcess::stop(double graceSeconds)
{
    if (!isRunning())
        return;
    ::kill(m_pid, SIGTERM);
    if (!waitForExit(graceSeconds)) {
        ::kill(m_pid, SIGKILL);
        waitForExit(graceSeconds);
    }
}

} // namespace quilo::test

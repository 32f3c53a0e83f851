// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/x11/XorgFixture.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace quilo::test {

namespace {

// The real server binary: the Xorg launcher script may hand over to a setuid wrapper that
// refuses users who are not on a console, which a private dummy-driver server does not need.
std::string findXorg()
{
    // The first executable path wins. /usr/bin/Xorg comes last because it can be the launcher
    // script instead of the binary itself.
    for (const char* candidate : {"/usr/lib/xorg/Xorg", "/usr/libexec/Xorg", "/usr/bin/Xorg"}) {
        if (::access(candidate, X_OK) == 0)
            return candidate;
    }
    return {};
}

// Checked before any launch, so that a missing driver ends in a skip with a clear reason and not
// in a failed start.
bool haveDummyDriver()
{
    for (const char* dir : {"/usr/lib/xorg/modules/drivers", "/usr/lib64/xorg/modules/drivers",
                            "/usr/lib/x86_64-linux-gnu/xorg/modules/drivers"}) {
        if (fs::exists(fs::path(dir) / "dummy_drv.so"))
            return true;
    }
    return false;
}

struct ModeLine {
    const char* name;
    const char* timings;
};

// One mode per output, cycled: different sizes so that bounds and modes are told apart.
constexpr std::array<ModeLine, 3> modeLines{{
    {"1024x768", "65.00 1024 1048 1184 1344 768 771 777 806 -hsync -vsync"},
    {"1280x720", "74.25 1280 1390 1430 1650 720 725 730 750 +hsync +vsync"},
    {"800x600", "40.00 800 840 968 1056 600 601 605 628 +hsync +vsync"},
}};

// Builds the whole xorg.conf as text. With outputs = 3 the monitors start at x = 0, 1024 and 2304,
// since each one is placed to the right of the one before.
std::string configuration(int outputs)
{
    std::ostringstream c;
    // With device hotplugging off, the server does not take over the keyboards and mice of the
    // machine that runs the tests.
    c << "Section \"ServerFlags\"\n"
         "  Option \"AutoAddDevices\" \"false\"\n"
         "  Option \"AutoEnableDevices\" \"false\"\n"
         "  Option \"DontVTSwitch\" \"true\"\n"
         "  Option \"AllowMouseOpenFail\" \"true\"\n"
         "EndSection\n"
         "Section \"Device\"\n"
         "  Identifier \"dummy\"\n"
         "  Driver \"dummy\"\n"
         "  VideoRam 256000\n";
    // Ties output DUMMY<i> to the Monitor section named monitor<i>; the identifiers written in the
    // next loop must match.
    for (int i = 0; i < outputs; ++i)
        c << "  Option \"Monitor-DUMMY" << i << "\" \"monitor" << i << "\"\n";
    c << "EndSection\n";
    for (int i = 0; i < outputs; ++i) {
        // The index wraps, so output 3 gets 1024x768 again.
        const auto& mode = modeLines[static_cast<std::size_t>(i) % modeLines.size()];
        c << "Section \"Monitor\"\n"
          << "  Identifier \"monitor" << i << "\"\n"
          << "  HorizSync 5.0-1000.0\n"
          << "  VertRefresh 5.0-200.0\n"
          << "  Modeline \"" << mode.name << "\" " << mode.timings << "\n"
          << "  Option \"PreferredMode\" \"" << mode.name << "\"\n";
        // Output 0 anchors the row. The others refer to monitor i - 1, which exists because i is
        // at least 1 there.
        if (i == 0)
            c << "  Option \"Primary\" \"true\"\n";
        else
            c << "  Option \"RightOf\" \"monitor" << i - 1 << "\"\n"
              << "  Option \"Enable\" \"true\"\n";
        c << "EndSection\n";
    }
    c << "Section \"Screen\"\n"
         "  Identifier \"screen\"\n"
         "  Device \"dummy\"\n";
    // With no outputs there is no Monitor section to refer to.
    if (outputs > 0)
        c << "  Monitor \"monitor0\"\n";
    // Virtual bounds the area that all outputs share. The three default modes side by side need
    // 1024 + 1280 + 800 = 3104 by 768, which leaves room for more outputs.
    c << "  DefaultDepth 24\n"
         "  SubSection \"Display\"\n"
         "    Depth 24\n"
         "    Virtual 8192 4096\n"
         "  EndSubSection\n"
         "EndSection\n";
    return c.str();
}

// A file that cannot be opened gives an empty string, which logErrors() treats like a file without
// errors.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Waits for `pid` up to `seconds`; true when it was reaped.
bool waitFor(pid_t pid, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (true) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        // ECHILD means there is no such child left to wait for, so it counts as finished too.
        if (r == pid || (r < 0 && errno == ECHILD))
            return true;
        // Tested after waitpid, so even a zero timeout looks at the process once.
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace

XorgServer::XorgServer(int outputs)
{
    start(outputs);
}

XorgServer::~XorgServer()
{
    // The server has to be gone before its directory is removed, since it keeps its log there.
    stop();
    // The error_code overload reports a failed removal here instead of throwing out of the
    // destructor.
    std::error_code ec;
    if (!m_dir.empty())
        fs::remove_all(m_dir, ec);
}

void XorgServer::start(int outputs)
{
    const std::string xorg = findXorg();
    if (xorg.empty()) {
        m_skipReason = "Xorg is not installed (Debian package xserver-xorg-core)";
        return;
    }
    if (!haveDummyDriver()) {
        m_skipReason =
            "the Xorg dummy video driver is not installed (Debian package xserver-xorg-video-dummy)";
        return;
    }

    // mkdtemp replaces the X characters in place, so it needs a writable buffer.
    std::string pattern = (fs::temp_directory_path() / "quilo-xorg-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        m_failure = std::string("cannot create a temporary directory: ") + std::strerror(errno);
        return;
    }
    m_dir = pattern;
    fs::create_directory(m_dir / "config.d");
    {
        // The enclosing block closes the stream, so the file is written out before the server
        // reads it.
        std::ofstream conf(m_dir / "xorg.conf");
        conf << configuration(outputs);
    }

    // Close-on-exec keeps both original ends out of the server, which gets only the copy on
    // descriptor 3.
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) {
        m_failure = std::string("pipe: ") + std::strerror(errno);
        return;
    }
    // These strings are built before the fork, so the child only takes pointers to them and
    // allocates nothing.
    const std::string config = (m_dir / "xorg.conf").string();
    const std::string configDir = (m_dir / "config.d").string();
    const std::string logFile = (m_dir / "Xorg.log").string();
    const std::string output = (m_dir / "Xorg.out").string();
    // Must name the descriptor that the child's first dup2 targets.
    const std::string displayFd = "3";

    const pid_t pid = ::fork();
    if (pid < 0) {
        m_failure = std::string("fork: ") + std::strerror(errno);
        ::close(ready[0]);
        ::close(ready[1]);
        return;
    }
    if (pid == 0) {
        // The server's own process group keeps a terminal's Ctrl-C aimed at the tests from
        // reaching it before the test has stopped it.
        ::setpgid(0, 0);
        ::dup2(ready[1], 3); // dup2 clears close-on-exec on the copy
        const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out >= 0) {
            ::dup2(out, 1);
            ::dup2(out, 2);
        }
        const int null = ::open("/dev/null", O_RDONLY);
        if (null >= 0)
            ::dup2(null, 0);
        // -noreset matters because a server otherwise resets when its last client leaves, and a
        // single xrandr call can be that client.
        const char* argv[] = {xorg.c_str(),      "-config",     config.c_str(),  "-configdir",
                              configDir.c_str(), "-logfile",    logFile.c_str(), "-displayfd",
                              displayFd.c_str(), "-noreset",    "-nolisten",     "tcp",
                              "-keeptty",        "-novtswitch", nullptr};
        ::execv(xorg.c_str(), const_cast<char* const*>(argv));
        ::_exit(127);
    }
    ::close(ready[1]);
    // Set before the server is known to be ready, so that stop() can end it if the wait below
    // fails.
    m_pid = pid;

    // The server writes its display number to the pipe once it accepts connections.
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{ready[0], POLLIN, 0};
        // A timeout or an interrupted poll just tries again until the deadline.
        if (::poll(&p, 1, 100) <= 0)
            continue;
        char buffer[32];
        const ssize_t n = ::read(ready[0], buffer, sizeof buffer);
        // The parent has closed its own write end, so a server that dies early shows up as
        // end-of-file and the loop ends without using up the 30 seconds.
        if (n <= 0)
            break;
        // The number may arrive in pieces; only the newline marks it complete. "99\n" becomes the
        // display name ":99".
        number.append(buffer, static_cast<std::size_t>(n));
        if (number.find('\n') != std::string::npos)
            break;
    }
    ::close(ready[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == ' '))
        number.pop_back();

    if (!number.empty()) {
        m_displayName = ":" + number;
        return;
    }
    const std::string errors = logErrors();
    // Also resets m_pid, so isRunning() is false whichever reason is stored below.
    stop();
    const bool refused = errors.find("Permission denied") != std::string::npos ||
                         errors.find("Operation not permitted") != std::string::npos ||
                         errors.find("Only console users") != std::string::npos;
    if (refused)
        m_skipReason = "Xorg with the dummy driver may not run for this user here: " + errors;
    else
        m_failure = "Xorg with the dummy driver did not start: " + errors;
}

void XorgServer::stop()
{
    // Makes a second call harmless, as when the destructor follows an explicit stop(). It also
    // keeps kill() from getting -1, which would signal every process the user may signal.
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    // SIGTERM gives the server ten seconds to shut down by itself; after SIGKILL the second wait
    // reaps it.
    if (!waitFor(m_pid, 10)) {
        ::kill(m_pid, SIGKILL);
        waitFor(m_pid, 10);
    }
    // Once reaped, the PID may be reused by another process, so it must not be signalled again.
    m_pid = -1;
}

int XorgServer::xrandr(const std::vector<std::string>& args) const
{
    if (m_pid <= 0)
        return -1;
    const std::string log = (m_dir / "xrandr.out").string();
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        ::setenv("DISPLAY", m_displayName.c_str(), 1);
        // Appending keeps the output of every call made against this server in one file.
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (out >= 0) {
            ::dup2(out, 1);
            ::dup2(out, 2);
        }
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>("xrandr"));
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execvp("xrandr", argv.data());
        ::_exit(127);
    }
    int status = 0;
    // Blocks without a time limit until xrandr ends.
    if (::waitpid(pid, &status, 0) != pid)
        return -1;
    // A child killed by a signal gives -1, while a failed exec shows up as the child's own exit
    // status 127.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string XorgServer::logErrors() const
{
    std::string result;
    // Xorg.out is consulted only when the log yields nothing, for instance when the server ended
    // before it opened its log.
    for (const auto& file : {m_dir / "Xorg.log", m_dir / "Xorg.out"}) {
        std::istringstream lines(readFile(file));
        for (std::string line; std::getline(lines, line);) {
            // Missing input drivers are expected: the server runs without real input devices.
            if (line.find("(EE)") == std::string::npos || line.find("module") != std::string::npos ||
                line.find("input driver") != std::string::npos || line.find("dbus") != std::string::npos)
                continue;
            result += line + "\n";
        }
        if (!result.empty())
            break;
    }
    return result.empty() ? "(no error in the server log)" : result;
}

void XorgFixture::SetUp()
{
    // outputCount() is virtual and is called here, not in a constructor, so a derived fixture's
    // override takes effect.
    m_server = std::make_unique<XorgServer>(outputCount());
    // Comes before the isRunning() check because a skipped start leaves no server running either.
    // GTEST_SKIP returns from this function only, so a derived SetUp() has to test IsSkipped()
    // itself.
    if (!m_server->skipReason().empty())
        GTEST_SKIP() << m_server->skipReason();
    ASSERT_TRUE(m_server->isRunning()) << m_server->failure();
}

void XorgFixture::TearDown()
{
    // Destroying the server stops it and deletes its directory, so derived fixtures close their
    // connections before calling this.
    m_server.reset();
}

} // namespace quilo::test

// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/x11/OpenboxProcess.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace quilo::test {
namespace {

// Runs Openbox as a child process on a given X display, for tests that need a window manager. The
// constructor writes this configuration into a fresh temporary directory, forks, executes openbox
// and polls the root window until a probe window is managed, the child ends or time runs out. A
// failed start leaves its reason in m_failure. stop() ends the child, and the destructor calls it
// before removing the directory. m_pid is above 0 only while there is a child to stop.
constexpr const char* configuration = R"(<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <placement><policy>Smart</policy><monitor>Primary</monitor></placement>
  <desktops><number>1</number></desktops>
</openbox_config>
)";

// Looks for an executable in each PATH directory in turn. Empty entries are skipped, and an unset
// PATH gives false.
bool onPath(const char* program)
{
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        if (!dir.empty() && ::access((fs::path(dir) / program).c_str(), X_OK) == 0)
            return true;
    }
    return false;
}

// Whether a window manager has announced itself on the root window.
bool managed(Display* display)
{
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW,
                                          &type, &format, &items, &after, &data);
    const bool found = status == Success && type == XA_WINDOW && items == 1;
    // Xlib can return a buffer even when the property is not what was asked for, so freeing
    // depends on the pointer alone and not on found.
    if (data)
        XFree(data);
    return found;
}

// Whether the window manager counts the window among its clients. The constructor also calls it
// with None before there is a probe, which gives false because no client has that id.
bool listed(Display* display, ::Window window)
{
    const Atom clientList = XInternAtom(display, "_NET_CLIENT_LIST", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(display, DefaultRootWindow(display), clientList, 0, 4096, False, XA_WINDOW, &type,
                           &format, &items, &after, &data) == Success &&
        type == XA_WINDOW && format == 32) {
        // Xlib delivers items of format 32 as unsigned long, which takes 8 bytes on 64-bit Linux;
        // reading them as 32-bit values would split each id in two.
        const auto* windows = reinterpret_cast<const unsigned long*>(data);
        for (unsigned long i = 0; i < items; ++i)
            found = found || windows[i] == window;
    }
    if (data)
        XFree(data);
    return found;
}

// Collects the child if it has ended, without waiting. An error counts as ended too. After true
// the pid may belong to another process, so callers must not signal it again.
bool reaped(pid_t pid)
{
    int status = 0;
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    return r == pid || r < 0;
}

} // namespace

// An empty string means that openbox can be started, so callers can ask before they construct
// anything.
std::string OpenboxProcess::missingReason()
{
    return onPath("openbox") ? std::string() : "openbox is not installed (Debian package openbox)";
}

OpenboxProcess::OpenboxProcess(const std::string& displayName)
{
    // mkdtemp() writes the real name over the X characters, so it needs a writable string, which
    // afterwards holds the path.
    std::string pattern = (fs::temp_directory_path() / "quilo-openbox-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        m_failure = "cannot make a temporary directory";
        return;
    }
    m_dir = pattern;
    const auto config = (m_dir / "rc.xml").string();
    const auto log = (m_dir / "openbox.log").string();
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // openbox reads it.
    std::ofstream(config) << configuration;

    // Opened before the fork, so an unreachable display leaves no child behind.
    Display* display = XOpenDisplay(displayName.c_str());
    if (!display) {
        m_failure = "cannot open " + displayName;
        return;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        XCloseDisplay(display);
        m_failure = "fork failed";
        return;
    }
    if (pid == 0) {
        ::setenv("DISPLAY", displayName.c_str(), 1);
        // The output goes to a file so that it can be quoted if openbox ends early. If the file
        // cannot be opened, openbox still starts with the inherited output.
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out >= 0) {
            ::dup2(out, 1);
            ::dup2(out, 2);
        }
        ::execlp("openbox", "openbox", "--sm-disable", "--config-file", config.c_str(),
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    m_pid = pid;

    // One deadline covers both waiting for the start and waiting for the probe window to go.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Openbox announces itself before it has finished starting, and drops windows mapped in
    // that moment: it is ready once it manages a probe window (mapped again until it does).
    ::Window probe = None;
    auto probeMapped = std::chrono::steady_clock::now();
    while (!managed(display) || !listed(display, probe)) {
        const auto now = std::chrono::steady_clock::now();
        // A probe gets half a second, about fifty rounds of this loop, to be listed before a new
        // window replaces it.
        if (managed(display) && (probe == None || now - probeMapped > std::chrono::milliseconds(500))) {
            if (probe != None)
                XDestroyWindow(display, probe);
            probe = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
            XMapWindow(display, probe);
            XSync(display, False);
            probeMapped = now;
        }
        if (reaped(m_pid)) {
            // reaped() has already collected the child, so the pid is cleared at once and stop()
            // will not signal it.
            m_pid = -1;
            std::ifstream in(log);
            std::ostringstream text;
            text << in.rdbuf();
            m_failure = "openbox ended at start: " + text.str();
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            m_failure = "openbox did not take over the screen";
            stop();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The probe has to leave the client list too, or a test could begin with a window it did not
    // make. With no child left nobody would update the list, so the wait is skipped.
    if (probe != None) {
        XDestroyWindow(display, probe);
        XSync(display, False);
        while (m_pid > 0 && listed(display, probe) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    XCloseDisplay(display);
}

OpenboxProcess::~OpenboxProcess()
{
    // The process goes before its directory, because its log and configuration are in there.
    stop();
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ec;
    if (!m_dir.empty())
        fs::remove_all(m_dir, ec);
}

// Asks with SIGTERM, allows ten seconds and then uses SIGKILL. A second call returns at once
// because m_pid is -1 by then.
void OpenboxProcess::stop()
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!reaped(m_pid)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(m_pid, SIGKILL);
            // SIGKILL cannot be ignored, so a blocking wait is acceptable here; it collects the
            // child so that no zombie remains.
            int status = 0;
            ::waitpid(m_pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    m_pid = -1;
}

} // namespace quilo::test

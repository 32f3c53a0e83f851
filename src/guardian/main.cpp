// SPDX-License-Identifier: GPL-3.0-or-later
// quilo-guardian: waits on its end of the socket pair Quilo gave it. "bye" means Quilo quit
// cleanly and restored the screens itself: leave. End-of-file without it means Quilo died: put
// the saved calibration ramps back on every CRTC that still has the same ramp size, then remove
// the saved-ramps file so that the next start does not mistake it for an unclean exit.
// With `--session-bus ADDRESS` in place of `--display NAME` the ramps are Mutter's tables, put
// back through Mutter's display configuration on that session bus ("default": the user's own).
// `--lock-fd N` is Quilo's single-instance lock, inherited and simply kept open: the lock is
// released only when both Quilo and its guardian have gone, so a new start cannot take over the
// screens (and write its own ramps file) while this one is still putting the old ramps back.
#include "MutterRestore.h"
#include "platform/x11/SavedRampsFile.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int ignoreXError(Display*, XErrorEvent*)
{
    return 0; // a CRTC that has gone meanwhile only skips that CRTC
}

// Returns true when Quilo said goodbye, false when its end closed without it.
bool waitForGoodbye(int fd)
{
    std::string received;
    char buffer[64];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return received.find("bye\n") != std::string::npos;
        received.append(buffer, static_cast<std::size_t>(n));
        if (received.find("bye\n") != std::string::npos)
            return true;
        if (received.size() > 1024)
            received.erase(0, received.size() - 8);
    }
}

void restoreThroughMutter(const std::string& busAddress, const quilo::SavedRampsFile& file)
{
    if (const auto ramps = file.load())
        quilo::restoreThroughMutter(busAddress == "default" ? std::string() : busAddress, *ramps);
    file.remove();
}

void restore(const std::string& displayName, const quilo::SavedRampsFile& file)
{
    const auto ramps = file.load();
    if (!ramps) {
        file.remove();
        return;
    }
    XSetErrorHandler(ignoreXError);
    Display* display = XOpenDisplay(displayName.c_str());
    if (!display) {
        // The server has gone too; its successor starts with its own calibration.
        file.remove();
        return;
    }
    for (const auto& [crtc, ramp] : *ramps) {
        if (XRRGetCrtcGammaSize(display, crtc) != static_cast<int>(ramp.size()))
            continue;
        XRRCrtcGamma* gamma = XRRAllocGamma(static_cast<int>(ramp.size()));
        if (!gamma)
            continue;
        std::memcpy(gamma->red, ramp.red.data(), ramp.size() * sizeof(unsigned short));
        std::memcpy(gamma->green, ramp.green.data(), ramp.size() * sizeof(unsigned short));
        std::memcpy(gamma->blue, ramp.blue.data(), ramp.size() * sizeof(unsigned short));
        XRRSetCrtcGamma(display, crtc, gamma);
        XRRFreeGamma(gamma);
    }
    XSync(display, False);
    XCloseDisplay(display);
    file.remove();
}

} // namespace

int main(int argc, char** argv)
{
    std::string displayName;
    std::string busAddress;
    std::string rampsPath;
    int fd = -1;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--display")
            displayName = argv[i + 1];
        else if (option == "--session-bus")
            busAddress = argv[i + 1];
        else if (option == "--ramps")
            rampsPath = argv[i + 1];
        else if (option == "--fd")
            fd = std::atoi(argv[i + 1]);
    }
    if (displayName.empty() == busAddress.empty() || rampsPath.empty() || fd < 0) {
        std::fprintf(stderr,
                     "usage: quilo-guardian (--display NAME | --session-bus ADDRESS) --ramps FILE --fd N\n");
        return 2;
    }
    // Quilo handles interrupts and hang-ups itself and says goodbye; the guardian must outlive
    // them to catch the case where Quilo does not get that far.
    ::signal(SIGINT, SIG_IGN);
    ::signal(SIGHUP, SIG_IGN);
    ::signal(SIGPIPE, SIG_IGN);

    if (waitForGoodbye(fd))
        return 0;
    if (!busAddress.empty())
        restoreThroughMutter(busAddress, quilo::SavedRampsFile(rampsPath));
    else
        restore(displayName, quilo::SavedRampsFile(rampsPath));
    return 0;
}
